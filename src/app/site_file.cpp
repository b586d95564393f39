/*
 * Reads the site file's lines into CustomSettings and settles which program opens reports.
 * readCustomSettings or applyCustomLines must run before findWordProcessor, which starts from
 * configuredWordProcessor and writes wordProcessorPath. openInViewer starts the chosen program
 * through a ProgramStarter and reports a failed start through Ui with showViewerFailure.
 */
#include "app/site_file.h"

#include <filesystem>

#include "core/text_writer.h"
#include "core/text.h"

namespace veltrane {

const char* const kDefaultViewer = "/usr/bin/xdg-open";
const char* const kBuiltInViewer = "veltrane-viewer";

const std::vector<std::string>& wordProcessorCandidates() {
  static const std::vector<std::string> candidates = {
      "/usr/bin/lowriter", "/usr/bin/libreoffice", "/usr/bin/soffice",      "/usr/bin/gedit",
      "/usr/bin/mousepad", "/usr/bin/xdg-open",    "/usr/local/bin/xdg-open",
  };
  return candidates;
}

namespace {

// The value from column `start` up to the first blank, or to the end of the line.
std::string valueFrom(const std::string& line, int start) {
  // Columns count from 1: "WordPro=" has 8 characters, so column 9 is the first after '=', and
  // "WordPro=/usr/bin/gedit -x" gives "/usr/bin/gedit".
  std::string v = midToEnd(line, start);
  if (auto blank = v.find(' '); blank != std::string::npos) v.resize(blank);
  return trimRight(v);
}

bool isProgramFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a missing file or a failed check give false instead of throwing.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void readCustomSettings(const AppFolder& folder, CustomSettings& custom) {
  std::vector<std::string> lines;
  if (readTextLines(folder.siteFile(), lines)) applyCustomLines(lines, custom);
}

void applyCustomLines(const std::vector<std::string>& lines, CustomSettings& custom) {
  for (const std::string& line : lines) {
    // Checked before any key, so ":WordPro=..." never matches a key.
    if (startsWith(line, ":")) continue;
    if (startsWith(line, "Message1=")) {
      // "Message1=" has 9 characters, so column 10 is the value: "Message1=1" turns diagnostics
      // on, and any other character turns them off.
      custom.showDiagnostics = charAt(line, 10) == '1';
    } else if (startsWith(line, "WordPro=")) {
      const std::string value = valueFrom(line, 9);
      // An empty value becomes kDefaultViewer, which is not empty, so findWordProcessor later
      // checks it as a program file.
      custom.configuredWordProcessor = value.empty() ? std::string(kDefaultViewer) : value;
    } else if (startsWith(line, "Viewer=")) {
      const std::string value = valueFrom(line, 8);
      custom.viewerPath = value.empty() ? std::string(kDefaultViewer) : value;
    }
    // "RESEXT=" is recognised and has no effect; every other line is ignored.
  }
}

void findWordProcessor(CustomSettings& custom, Ui& ui, const std::vector<std::string>& candidates,
                       const std::function<bool(const std::string&)>& exists) {
  // An `exists` that was passed in replaces the file check; an empty std::function falls back to
  // isProgramFile.
  const auto there = [&](const std::string& p) { return exists ? exists(p) : isProgramFile(p); };
  // Nothing configured: reports open in the program's own viewer.
  if (custom.configuredWordProcessor.empty() || custom.configuredWordProcessor == kBuiltInViewer) {
    custom.wordProcessorPath = kBuiltInViewer;
    return;
  }
  if (there(custom.configuredWordProcessor)) {
    custom.wordProcessorPath = custom.configuredWordProcessor;
    return;
  }
  // The i < 5 cap leaves the later candidates out of the search, yet they still appear in the list
  // of the message below; the size check guards a shorter list.
  for (std::size_t i = 0; i < candidates.size() && i < 5; ++i) {
    if (!there(candidates[i])) continue;
    // The found program is used at once; the message only tells the user to make the site file
    // match.
    custom.wordProcessorPath = candidates[i];
    ui.message("Correct Path to Your Word Processor",
               std::string("Please edit CustomS.INI to activate the correct path.") + kCrLf + kCrLf +
                   candidates[i] + kCrLf + kCrLf + "And to inactivate the incorrect path with a (:)",
               Icon::Information);
    return;
  }
  // Falls back to the built-in viewer before telling the user, so reports still open somewhere.
  custom.wordProcessorPath = kBuiltInViewer;
  std::string text = std::string("The path to your word processor was not one of the following:") + kCrLf + kCrLf;
  // Numbers every candidate from 1, as in "1.  /usr/bin/lowriter".
  for (std::size_t i = 0; i < candidates.size(); ++i)
    text += std::to_string(i + 1) + ".  " + candidates[i] + kCrLf;
  text += kCrLf;
  text += "Please edit an active path in CustomS.ini.";
  ui.message("Your Word Processor Could Not be Located", text, Icon::Information);
}

bool openInViewer(ProgramStarter& starter, Ui& ui, const std::string& program, const std::string& file) {
  // The starter returns no failure for a started program, else the failure whose number and
  // description the message shows.
  const auto failure = starter.start({program, file});
  if (!failure) return true;
  showViewerFailure(ui, program, *failure);
  return false;
}

void showViewerFailure(Ui& ui, const std::string& program, const StartFailure& failure) {
  ui.message("Word Processor Not Found or Associated",
             "Error " + numText(failure.number) + "  " + failure.description + kCrLf + kCrLf +
                 "Attempting to use word processor " + program + kCrLf + kCrLf +
                 "Verify the correct path and that it is turned on in CustomS.INI. " + kCrLf + kCrLf +
                 "If correct, then select this file within the file manager and select " +
                 "the same word processor in its Open With menu to associate " +
                 "the file extension and your word processor.",
             Icon::Information);
}

}  // namespace veltrane
