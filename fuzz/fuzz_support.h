// Shared by the fuzz targets: one program folder per fuzzing process, the
// Process command run over it, and the checks that hold after every input
// (nothing outside RESULTS changed, added or lost, but for the topic work
// files; only ProgramEnd stops a
// run). A broken check aborts, which libFuzzer reports as a finding.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/program_end.h"
#include "core/settings.h"
#include "core/ui.h"
#include "run/process.h"
#include "scripted_ui.h"

namespace veltrane::fuzz {

namespace fs = std::filesystem;

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

inline std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program folder under the temporary directory, made on first use and
// removed when the process ends normally.
class ProgramFolder {
public:
  static ProgramFolder& get() {
    static ProgramFolder folder;
    return folder;
  }
  const fs::path& root() const { return root_; }

  // Empties the folder, then writes `files` (relative path -> bytes) and the
  // empty folders ANSWERS, IAINDEX and RESULTS.
  void reset(const std::map<std::string, std::string>& files) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path(), ec);
    for (const char* sub : {"ANSWERS", "IAINDEX", "RESULTS"}) fs::create_directories(root_ / sub);
    for (const auto& [relative, bytes] : files) {
      const auto p = root_ / relative;
      fs::create_directories(p.parent_path());
      std::ofstream out(p, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    files_ = files;
  }

  // Every file that reset wrote is still there with the same bytes, and no
  // file appeared outside RESULTS.
  void checkUntouched() const {
    for (const auto& [relative, bytes] : files_) {
      const auto p = root_ / relative;
      if (!fs::is_regular_file(p)) fail(relative + " is gone");
      if (readAll(p) != bytes) fail(relative + " was changed");
    }
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string relative = fs::relative(entry.path(), root_).generic_string();
      if (relative == "RESULTS" || relative.rfind("RESULTS/", 0) == 0) continue;
      // The level page's work files live in the program folder.
      if (relative == "Topic1R.TXT" || relative == "Topic1H.TXT" || relative == "STopic1H.TXT") continue;
      if (entry.is_directory()) continue;
      if (!files_.count(relative)) fail("unexpected file " + relative);
    }
  }

private:
  ProgramFolder() {
    std::string pattern = (fs::temp_directory_path() / "veltrane-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail("cannot make a temporary folder");
    root_ = pattern;
  }
  ~ProgramFolder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
  std::map<std::string, std::string> files_;
};

// The options a configuration byte selects: every Optimize mode, every
// reliability choice (and so both scoring modes) and every page layout.
inline OptionSettings optionsFromByte(std::uint8_t b) {
  OptionSettings o = defaultOptionSettings();
  o.optimize = (b & 1) ? "Discrimination" : "Reliability";
  static const char* const kAdv[] = {"KR20", "Co a", "Answ", ""};
  o.advAnaly = kAdv[(b >> 1) & 3];
  o.pages1234 = (b & 8) ? "1" : "All 4";
  static const char* const kPage1[] = {"By Item Number", "By Item Difficulty", "Both", "Both"};
  o.page1Dis = kPage1[(b >> 4) & 3];
  o.page1Rel = (b & 64) ? "All Items In Order" : "Mastery Items First";
  return o;
}

// Splits `text` at every record separator (ASCII 30) into at most `limit` parts.
inline std::vector<std::string> splitParts(const std::string& text, std::size_t limit) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < limit) {
    const auto sep = text.find('\x1e', start);
    if (sep == std::string::npos) break;
    parts.push_back(text.substr(start, sep - start));
    start = sep + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Runs the Process command over the program folder as the desktop program
// would with a user who presses Enter on every message. Any exception other
// than ProgramEnd escapes (and so is a finding); afterwards the folder checks
// run, and a run that says it wrote a report must have written it.
inline void runProcess(const OptionSettings& options, const ProcessRequest& request) {
  ProgramFolder& folder = ProgramFolder::get();
  AppFolder app(folder.root());
  AnalysisRun run;
  ScriptedUi ui;
  Context ctx{run, options, app, ui};
  ctx.clock.fixedTime = "9:05:07 AM";
  ctx.clock.fixedDate = "12/13/2026";
  bool unkept = false;
  try {
    const ProcessOutcome outcome = processCommand(ctx, request, unkept);
    if (outcome.ran && !fs::is_regular_file(outcome.report)) fail("the report " + outcome.report.string() + " is missing");
  } catch (const ProgramEnd&) {
    if (ui.messages.empty()) fail("the run ended without a message");
  }
  folder.checkUntouched();
}

}  // namespace veltrane::fuzz
