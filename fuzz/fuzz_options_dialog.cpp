// The options dialog over PXOpt.INI. The input is the file's text, then
// (after byte 0x1E) a script: each byte's low three bits pick an action and
// the rest its argument — show a section, choose an option line, choose the
// active state, switch the view, press OK or Cancel (OK when the script runs
// out). After every input:
// - the model's state stays within its lists (at most five option buttons);
// - OK keeps the number of lines and writes them with CR LF line ends; with
//   no option or active-state choice every line is written as it was read,
//   otherwise a changed line keeps its text but for leading ";" and blanks
//   (made a comment or chosen) or, for a header, after its "[name]";
// - the written file reads back as the same lines, and through the options
//   reader with only its own messages.
// All in memory: the dialog is opened on the lines, and OK's edit is checked
// before its write (the write itself is writeTextLines, tested on its own).
#include "core/text_writer.h"
#include "app/options_dialog.h"
#include "app/options_file.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "scripted_ui.h"

namespace {

using namespace veltrane;

std::string joinCrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& line : lines) s += line + "\r\n";
  return s;
}

void checkState(const OptionsDialog& d) {
  const int sections = static_cast<int>(d.sections().size());
  if (d.shownSection() < -1 || d.shownSection() >= sections) fuzz::fail("shown section out of the list");
  if (sections > 0 && d.shownSection() < 0) fuzz::fail("a filled list shows no section");
  if (d.optionCount() > OptionsDialog::kOptionButtons) fuzz::fail("more than five option buttons");
  if (d.optionCount() != static_cast<int>(d.optionCaptions().size())) fuzz::fail("captions and count differ");
  const auto& b = d.buttons();
  if (b.optionIndex < -1 || b.optionIndex >= d.optionCount()) fuzz::fail("chosen option outside the buttons shown");
  if (b.activeIndex != 0 && b.activeIndex != 1) fuzz::fail("active state neither 0 nor 1");
}

// The text of a line without what commenting and choosing change: the
// leading blanks and ";" and the trailing blanks.
std::string core(const std::string& line) {
  const auto start = line.find_first_not_of("; ");
  return start == std::string::npos ? std::string() : trimRight(line.substr(start));
}

// A line OK may have changed when a choice was made. A section's option
// lines run to the first blank line, so a header without a blank line above
// it is also an option line of the section before, and one line can be made
// a comment, chosen and rewritten as a header by different sections: its
// text stays, but for a header's ".1" and the blanks before its comment.
bool soundRewrite(const std::string& before, const std::string& after) {
  if (before == after || core(before) == core(after)) return true;
  if (!startsWith(before, "[")) return false;
  const auto close = before.find(']');
  return close != std::string::npos && startsWith(core(after), before.substr(0, close + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> parts = fuzz::splitParts(input, 2);
  const std::string& text = parts[0];
  // A teacher's session is a few dozen clicks; longer scripts only repeat
  // them and slow every input down.
  const std::string script = parts.size() > 1 ? parts[1].substr(0, 64) : std::string();

  const std::vector<std::string> readLines = splitLines(text);
  ScriptedUi ui;
  bool viewActiveOnly = !script.empty() && (static_cast<std::uint8_t>(script[0]) & 0x80) != 0;
  OptionsDialog dialog(readLines, ui, viewActiveOnly);
  if (dialog.lines().size() != readLines.size() + 1) fuzz::fail("the dialog did not read every line");
  checkState(dialog);

  bool chose = false;
  bool pressOk = true;
  for (const char c : script) {
    const auto b = static_cast<std::uint8_t>(c);
    const int arg = b >> 3;
    const int n = static_cast<int>(dialog.sections().size());
    bool done = false;
    switch (b & 7) {
      case 0:
      case 1: dialog.showSection(n > 0 ? arg % n : arg); break;
      case 2:
        dialog.chooseOption(arg % OptionsDialog::kOptionButtons);
        chose = true;
        break;
      case 3:
        dialog.chooseActive(arg % 2);
        chose = true;
        break;
      case 4: dialog.toggleView(); break;
      case 5: dialog.showSection(arg - 4); break;  // out of the list too
      case 6: done = true; break;
      case 7:
        pressOk = false;
        done = true;
        break;
    }
    checkState(dialog);
    if (done) break;
  }

  for (const auto& m : ui.messages)
    if (m.title != "Error in PXOpt.INI") fuzz::fail("unexpected message " + m.title);

  if (pressOk) {
    if (!dialog.applyChoices()) fuzz::fail("OK found no file to edit");
    const std::vector<std::string> after(dialog.lines().begin() + 1, dialog.lines().end());
    if (!chose) {
      if (after != readLines) fuzz::fail("OK without a choice changed the file");
    } else {
      if (after.size() != readLines.size()) fuzz::fail("OK changed the number of lines");
      for (std::size_t i = 0; i < after.size(); ++i)
        if (!soundRewrite(readLines[i], after[i])) fuzz::fail("line " + std::to_string(i + 1) + " rewritten unsoundly");
    }
    // What OK writes, CR LF after every line, reads back as the same lines.
    if (splitLines(joinCrLf(after)) != after) fuzz::fail("the written lines do not read back");
    OptionSettings settings = defaultOptionSettings();
    ScriptedUi readerUi;
    applyOptionLines(after, settings, readerUi);
    for (const auto& m : readerUi.messages)
      if (m.title != "PXOpt.INI Parameter Error") fuzz::fail("unexpected message " + m.title);
  }
  return 0;
}
