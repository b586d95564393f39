/*
 * Models the options dialog over the text of PXOpt.INI. The file's lines are held 1-based in
 * lines_. fillList builds the section list from the headers. showSection fills captions,
 * description and buttons for one section. chooseOption and chooseActive only mark a change as
 * pending. recordPending stores it by section name in table_ before another section is shown,
 * before the list refills, or before applyChoices. applyChoices then rewrites the header and
 * option lines of each recorded section, and ok writes the result.
 */
#include "app/options_dialog.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/text_writer.h"
#include "core/text.h"

namespace veltrane {

namespace {

bool isBlankLine(const std::string& line) { return trim(line).empty(); }
// A description line: its first ten characters are blanks.
bool isDescription(const std::string& line) { return line.size() >= 10 && left(line, 10) == repeat(' ', 10); }

// The caption of an option line: after the first "=", up to the first ";"
// found from column 2 on.
std::string optionCaption(const std::string& line) {
  const auto eq = line.find('=');
  const std::size_t start = eq == std::string::npos ? 0 : eq + 1;
  // Searching from index 1 at the earliest keeps a commenting ";" in column 1 out of the cut:
  // ";Off;note" gives ";Off", and ";X=Long;note" gives "Long".
  const auto semi = line.find(';', std::max<std::size_t>(start, 1));
  if (semi == std::string::npos) return line.substr(std::min(start, line.size()));
  return line.substr(start, semi - start);
}

bool isChosenLine(const std::string& line) {
  // A line counts as chosen when it is not commented out, either in column 1 or after leading
  // blanks; applyChoices uncomments by blanking the ";", which this test then accepts.
  return !startsWith(line, ";") && !startsWith(trimLeft(line), ";");
}

}  // namespace

std::string optionsHeader(const std::string& section, bool active, const std::string& comment) {
  const std::string bracketed = "[" + section + "]";
  // The comment column is 27 either way: an active header is two characters longer (".1"), so it
  // pads to 24 instead of 26. Example: active "[Demo1]" (7 characters) gets ".1" and 17 blanks, 26
  // characters before the comment.
  const int room = (active ? 24 : 26) - static_cast<int>(bracketed.size());
  std::string header = bracketed + (active ? ".1" : "");
  if (room > 0)
    header += repeat(' ', room);
  else if (!comment.empty())
    header += ' ';
  return header + comment;
}

OptionsDialog::OptionsDialog(const AppFolder& folder, Ui& ui, bool& viewActiveOnly)
    : folder_(&folder), ui_(ui), viewActiveOnly_(viewActiveOnly) {
  std::error_code ec;
  if (!std::filesystem::exists(folder.optionsFile(), ec)) return;
  std::vector<std::string> read;
  if (!readTextLines(folder.optionsFile(), read)) {
    // errno is shown when the reader left one set, otherwise EIO; the reported line is always 1.
    const int number = errno != 0 ? errno : EIO;
    ui_.message("INI error", numText(number) + " in line" + numText(1), Icon::Information);
    return;
  }
  open(std::move(read));
}

OptionsDialog::OptionsDialog(std::optional<std::vector<std::string>> fileLines, Ui& ui, bool& viewActiveOnly)
    : ui_(ui), viewActiveOnly_(viewActiveOnly) {
  if (fileLines) open(std::move(*fileLines));
}

void OptionsDialog::open(std::vector<std::string> fileLines) {
  fileRead_ = true;
  // Index 0 holds a blank, so lines_[i] is file line i, matching the 1-based numbers that
  // headerLine and optionLines return.
  lines_.assign(1, "");
  lines_.insert(lines_.end(), std::make_move_iterator(fileLines.begin()), std::make_move_iterator(fileLines.end()));
  fillList();
}

void OptionsDialog::fillList() {
  ui_.busy(true);
  sections_.clear();
  const int n = static_cast<int>(lines_.size()) - 1;
  // The last file line is never taken as a header. A header is listed when it holds "].1", or for
  // any header when all sections are viewed.
  for (int i = 1; i <= n - 1; ++i) {
    const std::string t = trim(lines_[static_cast<std::size_t>(i)]);
    if (!startsWith(t, "[")) continue;
    const auto close = t.find(']');
    if (close == std::string::npos) continue;
    if (t.find("].1") != std::string::npos || !viewActiveOnly_) sections_.push_back(t.substr(1, close - 1));
  }
  // A pending choice is stored under the section name before the list is rebuilt, so toggling the
  // view cannot lose it; showSection(0) then reapplies any stored choice.
  recordPending();
  if (!sections_.empty()) {
    shown_ = -1;
    showSection(0);
  } else {
    shown_ = -1;
    shownName_.clear();
    captions_.clear();
    buttons_ = Choice{};  // nothing shown, so nothing selected
  }
  ui_.busy(false);
}

void OptionsDialog::recordPending() {
  if (!pending_) return;
  pending_ = false;
  if (shownName_.empty()) return;
  // tableOrder_ keeps the order of first change, which is the order applyChoices rewrites sections
  // in.
  if (!table_.count(shownName_)) tableOrder_.push_back(shownName_);
  table_[shownName_] = buttons_;
}

int OptionsDialog::headerLine(const std::string& section) const {
  // The header whose bracket holds exactly this name: a name that begins
  // another section's name does not find that section.
  const std::string bracketed = "[" + section + "]";
  const int n = static_cast<int>(lines_.size()) - 1;
  for (int i = 1; i <= n - 1; ++i)
    if (lines_[static_cast<std::size_t>(i)].starts_with(bracketed)) return i;
  return 0;
}

std::vector<int> OptionsDialog::optionLines(int header, int lastLine) const {
  std::vector<int> found;
  for (int i = header + 1; i <= lastLine; ++i) {
    const std::string& line = lines_[static_cast<std::size_t>(i)];
    // A section's option lines end at the first blank line; description lines between them are
    // skipped, so option indexes count option lines only.
    if (isBlankLine(line)) break;
    if (isDescription(line)) continue;
    found.push_back(i);
  }
  return found;
}

void OptionsDialog::showSection(int listIndex) {
  recordPending();
  if (listIndex < 0 || listIndex >= static_cast<int>(sections_.size())) return;
  shown_ = listIndex;
  shownName_ = sections_[static_cast<std::size_t>(listIndex)];
  captions_.clear();
  description_.clear();
  buttons_ = Choice{};
  const int header = headerLine(shownName_);
  if (header == 0) return;
  const std::string& headerText = lines_[static_cast<std::size_t>(header)];
  const auto close = headerText.find(']');
  // The two characters right after "]" decide: ".1" gives activeIndex 0, anything else 1.
  buttons_.activeIndex = headerText.compare(close + 1, 2, ".1") == 0 ? 0 : 1;

  // The file's lines are cut to its width: a line that goes on from a word
  // or a comma is joined to it, so that the window wraps at its own width;
  // after a sentence, a colon or a table cell a new line starts.
  bool continues = false;
  // Leading blanks and ";" are stripped from each piece. Example: "          ; Prints the key,"
  // then "          ; on page one." give "Prints the key, on page one."; a piece ending in "."
  // makes the next start a new line.
  const auto addDescription = [&](const std::string& text, bool flowing) {
    std::string t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == ';')) t.erase(0, 1);
    t = trimRight(t);
    if (t.empty()) return;
    if (!description_.empty()) description_ += continues ? " " : "\n";
    description_ += t;
    const char last = t.back();
    continues = flowing && (last == ',' || (last >= 'a' && last <= 'z'));
  };
  // The header's comment goes in with flowing false, so the first description line always starts
  // on a new line.
  if (const auto semi = headerText.find(';', close); semi != std::string::npos)
    addDescription(headerText.substr(semi), false);
  // The loop stops at file line N-1, so the last line never joins a section's description.
  for (int i = header + 1; i <= static_cast<int>(lines_.size()) - 2; ++i) {
    const std::string& line = lines_[static_cast<std::size_t>(i)];
    if (isBlankLine(line)) break;
    if (isDescription(line)) addDescription(line, true);
  }

  std::vector<int> options = optionLines(header, static_cast<int>(lines_.size()) - 2);
  // With more than five option lines, only the first five get buttons; applyChoices still sees all
  // of them, and any line past the fifth is never the chosen index.
  if (options.size() > kOptionButtons) {
    ui_.message("Error in PXOpt.INI", "More than 5 options for " + shownName_, Icon::Information);
    options.resize(kOptionButtons);
  }
  for (std::size_t k = 0; k < options.size(); ++k) {
    const std::string& line = lines_[static_cast<std::size_t>(options[k])];
    captions_.push_back(optionCaption(line));
    // When several option lines are uncommented, the last one is the one selected.
    if (isChosenLine(line)) buttons_.optionIndex = static_cast<int>(k);
  }
  // A choice recorded earlier for this section overrides what the lines say, so returning to a
  // changed section shows the change.
  if (auto it = table_.find(shownName_); it != table_.end()) buttons_ = it->second;
}

void OptionsDialog::chooseOption(int index) {
  // Ignored when no section is shown or the index is past the buttons; the change reaches table_
  // only through recordPending.
  if (shown_ < 0 || index < 0 || index >= optionCount()) return;
  buttons_.optionIndex = index;
  pending_ = true;
}

void OptionsDialog::chooseActive(int activeIndex) {
  if (shown_ < 0 || (activeIndex != 0 && activeIndex != 1)) return;
  buttons_.activeIndex = activeIndex;
  pending_ = true;
}

void OptionsDialog::toggleView() {
  viewActiveOnly_ = !viewActiveOnly_;
  fillList();
}

bool OptionsDialog::ok() {
  if (!applyChoices() || !folder_) return false;
  // lines_ without its index-0 blank, so the file is written with the same lines it was read with,
  // edited.
  std::vector<std::string> out(lines_.begin() + 1, lines_.end());
  if (!writeTextLines(folder_->optionsFile(), out)) {
    ui_.message("INI error", "PXOpt.INI could not be written in " + folder_->text() + ".", Icon::Information);
    return false;
  }
  return true;
}

bool OptionsDialog::applyChoices() {
  recordPending();
  // Without a file there is nothing to edit; writing an empty file would turn
  // "no options file" (defaults) into "every setting empty".
  if (!fileRead_) return false;
  const int n = static_cast<int>(lines_.size()) - 1;
  for (const std::string& name : tableOrder_) {
    const Choice& choice = table_[name];
    const std::string bracketed = "[" + name + "]";
    // Every line starting with "[name]" is rewritten (with or without ".1"), keeping its comment
    // from the first ";".
    for (int i = 1; i <= n; ++i) {
      std::string& header = lines_[static_cast<std::size_t>(i)];
      if (!startsWith(header, bracketed)) continue;
      const auto semi = header.find(';');
      const std::string comment = semi == std::string::npos ? std::string() : header.substr(semi);
      header = optionsHeader(name, choice.activeIndex == 0, comment);
      const std::vector<int> options = optionLines(i, n - 1);
      for (std::size_t k = 0; k < options.size(); ++k) {
        std::string& line = lines_[static_cast<std::size_t>(options[k])];
        if (static_cast<int>(k) == choice.optionIndex) {
          // Uncommenting blanks the ";" in place, so the columns stay aligned. Every other option
          // line that is not yet commented is trimmed and gets a ";" in column 1. A line that is
          // already commented is left as it is.
          if (startsWith(line, ";")) line[0] = ' ';
        } else if (!startsWith(line, ";")) {
          // Built in place: GCC 12 at -O3 reports a false -Wrestrict on ";" + trim(line).
          std::string commented = trim(line);
          commented.insert(commented.begin(), ';');
          line = std::move(commented);
        }
      }
    }
  }
  return true;
}

}  // namespace veltrane
