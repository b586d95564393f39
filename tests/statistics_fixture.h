// A small class scored by hand for the statistics tests: fills the run state
// the way key preparation, stage scoring and ordering leave it, so the
// statistics steps can be driven without the pipeline.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/versions.h"
#include "core/context.h"
#include "core/settings.h"
#include "core/ui.h"
#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane::testing {

struct StatsFixture {
  TempFolder folder;
  AnalysisRun run;
  OptionSettings options = defaultOptionSettings();
  AppFolder app{folder.path()};
  ScriptedUi ui;
  Context ctx{run, options, app, ui};
  float sumSquares = 0.0f;  // of the stage scores, as ordering returns it

  StatsFixture() {
    std::filesystem::create_directories(app.results());
    ctx.clock.fixedTime = "9:05:07 AM";
    ctx.clock.fixedDate = "12/13/2026";
  }

  // Students "S00000001".. with the given marks (item 1 first) against `key`;
  // every item scored at stage 0.
  void setClass(const std::string& key, const std::vector<std::string>& marks, ScoringMode mode) {
    run.scoringMode = mode;
    run.keyLine = (mode == ScoringMode::KnowledgeOnly ? "999000111 " : "999001111 ") + key;
    run.lastColumn = 10 + static_cast<int>(key.size());
    run.studentCount = static_cast<int>(marks.size());
    run.versionCount = 1;
    run.versionKeys = {"", std::string(std::to_string(marks.size())).append(4, ' ').substr(0, 4) + run.keyLine};
    run.studentLines.assign(1, "");
    for (std::size_t i = 0; i < marks.size(); ++i) {
      std::string id = std::to_string(i + 1);
      run.studentLines.push_back("S" + std::string(8 - id.size(), '0') + id + " " + marks[i]);
    }
    run.stageMask = "999000222 " + std::string(key.size(), '1');
  }

  // Stage scoring of the current mask, then the part of ordering the
  // statistics read: scores sorted with the student lines (codes and
  // scoreInCodeOrder keep scoring order) and the sum of squared deviations
  // over every student. False for a stage without items.
  bool scoreStage() {
    const int n = run.studentCount;
    int k = 0;
    for (int c = 11; c <= run.lastColumn; ++c)
      if (run.stageMask[static_cast<std::size_t>(c - 1)] == '1') ++k;
    run.stageItemCount = k;
    if (k == 0) return false;
    run.percentPerPoint = 100.0f / static_cast<float>(k) + 0.0000003f;
    run.scoringRule = ruleOfVersionKeys(run.versionKeys, run.lastColumn);  // as key preparation leaves it
    const std::string key = run.versionKeys[1].substr(4);
    run.responseCodes.assign(1, "");
    run.score.assign(1, 0.0f);
    run.scoreInCodeOrder.assign(1, 0.0f);
    for (int i = 1; i <= n; ++i) {
      const std::string& line = run.studentLines[static_cast<std::size_t>(i)];
      std::string codes = line.substr(0, 10);
      float score = 0.0f;
      for (int c = 11; c <= run.lastColumn; ++c) {
        const auto at = static_cast<std::size_t>(c - 1);
        if (run.stageMask[at] != '1') {
          codes += ' ';
          continue;
        }
        const char m = at < line.size() ? line[at] : '\0';
        const char code = m == ' ' ? '1' : (m == key[at] ? '2' : '0');
        codes += code;
        if (code == '2') score += 1.0f;
        if (code == '1' && run.scoringMode == ScoringMode::KnowledgeAndJudgment) score += 0.5f;
      }
      run.responseCodes.push_back(codes);
      run.score.push_back(score);
      run.scoreInCodeOrder.push_back(score);
    }
    // Ascending order, ties kept (the statistics must not depend on it).
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i + 1;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return run.score[static_cast<std::size_t>(a)] < run.score[static_cast<std::size_t>(b)];
    });
    std::vector<std::string> lines{""};
    std::vector<float> scores{0.0f};
    for (int i : order) {
      lines.push_back(run.studentLines[static_cast<std::size_t>(i)]);
      scores.push_back(run.score[static_cast<std::size_t>(i)]);
    }
    run.studentLines = lines;
    run.score = scores;
    double mean = 0;
    for (int i = 1; i <= n; ++i) mean += run.score[static_cast<std::size_t>(i)];
    mean /= n;
    double ss = 0;
    for (int i = 1; i <= n; ++i) ss += (run.score[static_cast<std::size_t>(i)] - mean) * (run.score[static_cast<std::size_t>(i)] - mean);
    sumSquares = static_cast<float>(ss);
    return true;
  }

  // Discrimination mode: the previous stage's mask narrowed by the stage-0 letters.
  void narrowMask(int stage) {
    static const std::string dropped[6] = {"", " ", " E", "D", "C", "B"};
    for (int c = 11; c <= run.lastColumn; ++c) {
      const char letter = c <= static_cast<int>(run.significanceClasses.size())
                              ? run.significanceClasses[static_cast<std::size_t>(c - 1)]
                              : ' ';
      if (dropped[stage].find(letter) != std::string::npos) run.stageMask[static_cast<std::size_t>(c - 1)] = ' ';
    }
  }
};

inline std::string readFile(const std::filesystem::path& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    std::fclose(f);
  }
  return text;
}

}  // namespace veltrane::testing
