// The two path dialogs as models: ANS1 (Load Ans) copies the answer files of
// a folder into ANSWERS; IAI1 (Load Ref) finds the index file that matches
// box 1 in a folder, copies it into IAINDEX and lists it in box 2. Both
// remember the folder last entered for the rest of the run.
//
// Entries are folders; a relative entry is taken below AppFolder. Blanks at
// the right end are dropped and a missing final "/" is added. A file is never
// copied onto itself (the default entries name the process folders).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/paper_commands.h"
#include "core/analysis_run.h"
#include "core/app_folder.h"
#include "core/settings.h"
#include "core/ui.h"

namespace veltrane {

// The entry as OK uses it: right-trimmed, ending with "/".
std::string folderEntry(const std::string& typed);

class AnswerPathDialog {
public:
  AnswerPathDialog(const AppFolder& folder, ShellState& shell, Ui& ui);

  // Text2 when the dialog opens: the folder last entered, else AppFolder/ANSWERS.
  const std::string& initialEntry() const { return initial_; }

  // OK: remembers the entry and copies every "*.ANS" file of that folder into
  // ANSWERS (overwriting; a file that cannot be copied is skipped). A missing
  // folder shows "No Answer Files (.ANS) Found". The dialog always closes
  // afterwards. Returns the number of files copied.
  int ok(const std::string& typed);

  // "Import an Export...": another tool's export (the file chooser offers
  // importFileFilter()) becomes answer files in ANSWERS; asks before
  // replacing one. Returns the answer files written, empty when none was.
  std::vector<std::string> importExport(const std::filesystem::path& source);
  // "Scan Sheets..." (scanSheets in paper_commands.h, a session folder named
  // for now): the answer files written count as imported. "Print Sheets...":
  // printSheets.
  std::vector<std::string> scanSheets(PaperRunner& runner, ScanWindows& windows,
                                      const std::vector<std::filesystem::path>& scans,
                                      const std::filesystem::path& earlierReview = {});
  std::optional<std::filesystem::path> printSheets(PaperRunner& runner, ProgramStarter& starter,
                                                   const SheetRequest& request);
  // Every answer file the imports and scans of this opening wrote, in order.
  const std::vector<std::string>& imported() const { return imported_; }

private:
  const AppFolder& folder_;
  ShellState& shell_;
  Ui& ui_;
  std::string initial_;
  std::vector<std::string> imported_;
};

class ReferencePathDialog {
public:
  // `answerFiles` is box 1 in list order; `references` is box 2.
  ReferencePathDialog(const AppFolder& folder, AnalysisRun& run, const std::vector<std::string>& answerFiles,
                      std::vector<std::string>& references, Ui& ui);

  // Text2 when the dialog opens: the folder last entered, else AppFolder/IAINDEX/.
  const std::string& initialEntry() const { return initial_; }

  // OK: the entry becomes referenceFolder (its first "//" made single), box 2
  // becomes "none" and the first matching index name, and that index file is
  // copied into IAINDEX. Without a match box 2 keeps only "none", the "No Path
  // or Matching ANS-IAI Files Found." message is shown, and the dialog stays
  // open. Returns whether the dialog closes.
  bool ok(const std::string& typed);

private:
  const AppFolder& folder_;
  AnalysisRun& run_;
  const std::vector<std::string>& answerFiles_;
  std::vector<std::string>& references_;
  Ui& ui_;
  std::string initial_;
};

}  // namespace veltrane
