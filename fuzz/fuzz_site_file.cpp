// CustomS.INI's lines through the site-file reader, from memory, then the
// word processor search. The input is the file's text; an optional byte after 0x1E says which
// programs exist (bit 0 the configured one, bits 1..5 the five candidates
// searched). After every input:
// - a value comes from the last active line of its key, from within that line
//   (Message1= column 10; WordPro= from column 9, no blank in it, or the
//   default viewer for an empty value; Viewer= likewise from column 8); a key
//   without an active line leaves its value as it was, and nothing else is set;
// - the search settles quietly on the built-in viewer when nothing or the
//   built-in viewer is configured; else on the configured program, the first
//   existing candidate (one "Correct Path" message) or the built-in viewer
//   (one "Could Not be Located" message), and never asks about an empty name.
#include "core/text_writer.h"
#include "app/site_file.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "scripted_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> parts = fuzz::splitParts(input, 2);
  const std::string& text = parts[0];
  const std::uint8_t mask = parts.size() > 1 && !parts[1].empty() ? static_cast<std::uint8_t>(parts[1][0]) : 0;

  const std::vector<std::string> lines = splitLines(text);

  const std::string unset = "(unset)";
  CustomSettings custom;
  custom.showDiagnostics = (mask & 0x80) != 0;
  custom.configuredWordProcessor = unset;
  custom.wordProcessorPath = unset;
  custom.viewerPath = unset;
  const bool diagnosticsBefore = custom.showDiagnostics;
  applyCustomLines(lines, custom);

  const std::string* messageLine = nullptr;
  const std::string* wordProLine = nullptr;
  const std::string* viewerLine = nullptr;
  for (const auto& line : lines) {
    if (startsWith(line, ":")) continue;
    if (startsWith(line, "Message1=")) messageLine = &line;
    if (startsWith(line, "WordPro=")) wordProLine = &line;
    if (startsWith(line, "Viewer=")) viewerLine = &line;
  }
  if (!messageLine) {
    if (custom.showDiagnostics != diagnosticsBefore) fuzz::fail("Message1 set without an active line");
  } else if (custom.showDiagnostics != (messageLine->size() >= 10 && (*messageLine)[9] == '1')) {
    fuzz::fail("Message1 not from column 10 of its last active line");
  }
  const std::string& configured = custom.configuredWordProcessor;
  if (!wordProLine) {
    if (configured != unset) fuzz::fail("WordPro set without an active line");
  } else if (configured != kDefaultViewer) {
    if (configured.empty() || configured.find(' ') != std::string::npos ||
        wordProLine->compare(8, configured.size(), configured) != 0)
      fuzz::fail("WordPro value not from column 9 of its last active line");
  }
  const std::string& viewer = custom.viewerPath;
  if (!viewerLine) {
    if (viewer != unset) fuzz::fail("Viewer set without an active line");
  } else if (viewer != kDefaultViewer) {
    if (viewer.empty() || viewer.find(' ') != std::string::npos || viewerLine->compare(7, viewer.size(), viewer) != 0)
      fuzz::fail("Viewer value not from column 8 of its last active line");
  }
  if (custom.wordProcessorPath != unset) fuzz::fail("the reader set the word processor");

  // The search, with existence decided by the mask.
  const auto& candidates = wordProcessorCandidates();
  const auto exists = [&](const std::string& p) {
    if (p.empty()) fuzz::fail("asked whether an empty name exists");
    if (p == configured) return (mask & 1) != 0;
    for (std::size_t i = 0; i < 5; ++i)
      if (p == candidates[i]) return (mask & (2u << i)) != 0;
    return false;
  };
  if (configured == unset) custom.configuredWordProcessor.clear();
  ScriptedUi ui;
  findWordProcessor(custom, ui, candidates, exists);
  const std::string& chosen = custom.wordProcessorPath;
  if (configured.empty() || configured == kBuiltInViewer) {  // empty: no active line
    if (chosen != kBuiltInViewer || !ui.messages.empty()) fuzz::fail("the built-in viewer was not taken quietly");
  } else if (!configured.empty() && exists(configured)) {
    if (chosen != configured || !ui.messages.empty()) fuzz::fail("the configured program was not taken quietly");
  } else {
    std::size_t first = 5;
    for (std::size_t i = 0; i < 5; ++i)
      if (exists(candidates[i])) {
        first = i;
        break;
      }
    if (ui.messages.size() != 1) fuzz::fail("the search did not show exactly one message");
    if (first < 5) {
      if (chosen != candidates[first] || ui.messages[0].title != "Correct Path to Your Word Processor")
        fuzz::fail("the first existing candidate was not taken");
    } else if (chosen != kBuiltInViewer || ui.messages[0].title != "Your Word Processor Could Not be Located") {
      fuzz::fail("no program found but the built-in viewer not taken");
    }
  }
  return 0;
}
