// The options dialog (Ini1) as a model: it edits the text of PXOpt.INI and
// writes it back on OK; it never touches OptionSettings (the caller re-reads
// the file afterwards). The Qt dialog shows this model's state and forwards
// the user's clicks to it.
//
// Sections and option lines are looked for in lines 1..N-1 of the file; the
// last line is only written back. Sections the user did not change are
// written back exactly as read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app_folder.h"
#include "core/ui.h"

namespace veltrane {

class OptionsDialog {
public:
  static constexpr int kOptionButtons = 5;

  // What one section choice records: which option line is the chosen one
  // (-1: none) and 0 active (".1") or 1 inactive.
  struct Choice {
    int optionIndex = -1;
    int activeIndex = 1;
  };

  // Opening: reads AppFolder/PXOpt.INI (a missing file leaves the list empty)
  // and fills the section list. `viewActiveOnly` lives with the caller from one
  // opening to the next.
  OptionsDialog(const AppFolder& folder, Ui& ui, bool& viewActiveOnly);
  // Opening on PXOpt.INI's lines already read (nullopt: no file). Such a
  // dialog has no folder: ok() writes nothing, applyChoices() gives the text.
  OptionsDialog(std::optional<std::vector<std::string>> fileLines, Ui& ui, bool& viewActiveOnly);

  // List1: the section names shown, in file order.
  const std::vector<std::string>& sections() const { return sections_; }
  int shownSection() const { return shown_; }  // -1 when the list is empty

  // The option area of the shown section.
  int optionCount() const { return static_cast<int>(captions_.size()); }  // 0..5 buttons shown
  const std::vector<std::string>& optionCaptions() const { return captions_; }
  const Choice& buttons() const { return buttons_; }  // Option1 / Option2 selection
  bool activeButtonsShown() const { return shown_ >= 0; }
  // What the file says about the shown section: the header's comment, then
  // its description lines (ten leading blanks), each without its ";" and
  // outer blanks, joined by "\n"; a line that goes on from a word or a comma
  // of the line before is joined to it by a blank. Empty when the file says
  // nothing.
  const std::string& description() const { return description_; }

  // Captions of Label1 and the view button.
  std::string listHeading() const { return viewActiveOnly_ ? "Active Features" : "All Features"; }
  std::string viewButtonCaption() const { return viewActiveOnly_ ? "&View All" : "&View Active"; }

  // The user selects a list entry: a pending change of the previous section is
  // recorded, then the section's options are shown.
  void showSection(int listIndex);
  // The user picks an option line / the active state of the shown section.
  void chooseOption(int index);
  void chooseActive(int activeIndex);
  // View Active / View All.
  void toggleView();
  // OK: records a pending change, rewrites the changed sections and writes the
  // file (nothing is written when there was no file). Returns whether the file
  // was written. Cancel is simply dropping the model.
  bool ok();
  // What OK does before writing: records a pending change and rewrites the
  // changed sections in lines(). False when there is no file to edit.
  bool applyChoices();

  // The file's lines as edited so far (what OK would write).
  const std::vector<std::string>& lines() const { return lines_; }

private:
  void fillList();
  void recordPending();
  int headerLine(const std::string& section) const;  // 1-based, 0 when not found
  // 1-based numbers of the option lines after the header at `header`.
  std::vector<int> optionLines(int header, int lastLine) const;

  void open(std::vector<std::string> fileLines);

  const AppFolder* folder_ = nullptr;
  Ui& ui_;
  bool& viewActiveOnly_;
  bool fileRead_ = false;
  std::vector<std::string> lines_{""};  // 1..N
  std::vector<std::string> sections_;
  int shown_ = -1;
  std::string shownName_;
  std::vector<std::string> captions_;
  std::string description_;
  Choice buttons_;
  bool pending_ = false;
  // Changed sections by name: a name keys its record whatever list position it
  // had when it was changed, so switching the view loses nothing.
  std::map<std::string, Choice> table_;
  std::vector<std::string> tableOrder_;
};

// The header as the dialog writes it: the comment (from the first ";" of the
// old header, if any) starts in column 27. A name too long for that gets one
// blank before its comment.
std::string optionsHeader(const std::string& section, bool active, const std::string& comment);

}  // namespace veltrane
