// A run as the intake leaves it, in a temporary program folder, with the
// scripted Ui: the starting point of the key preparation, scoring, ordering
// and grade tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/analysis_run.h"
#include "core/app_folder.h"
#include "core/context.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/ui.h"
#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane::testing {

// Columns 1-10 of an answer line (the ID blank-filled), then the item marks.
inline std::string answerLine(const std::string& id, const std::string& marks) {
  return padRight(id, 10) + marks;
}

struct RunFixture {
  TempFolder temp;
  AppFolder folder{temp.path()};
  OptionSettings options = defaultOptionSettings();
  ScriptedUi ui;
  AnalysisRun run;
  Context ctx{run, options, folder, ui};

  RunFixture() {
    std::filesystem::create_directories(folder.results());
    options.optimize = "Discrimination";
    options.advAnaly = "KR20";
  }

  // The merged lines of one file per entry of `files` (its student lines and
  // its key line) and the first file's weight line ("" for none), laid out
  // as the intake without index files leaves them.
  void intake(const std::vector<std::vector<std::string>>& files, const std::vector<std::string>& keys,
              const std::string& weight = "") {
    run.answerLines.assign(1, "");
    run.versionKeys.assign(1, "");
    for (std::size_t v = 0; v < files.size(); ++v) {
      for (const auto& line : files[v]) run.answerLines.push_back(line);
      run.versionKeys.push_back(padRight(std::to_string(files[v].size()), 4) + keys[v]);
    }
    run.keyLineIndex = static_cast<int>(run.answerLines.size());
    run.answerLines.push_back(keys.back());
    run.answerLines.push_back(weight);
    run.answerFileCount = static_cast<int>(files.size());
  }

  void intake(const std::vector<std::string>& students, const std::string& key, const std::string& weight = "") {
    intake(std::vector<std::vector<std::string>>{students}, std::vector<std::string>{key}, weight);
  }

  bool resultsExists() const { return std::filesystem::exists(folder.results() / kWorkingReportName); }
};

}  // namespace veltrane::testing
