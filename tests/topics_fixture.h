// A small Discrimination-mode class, stage 0, as the statistics step leaves
// it for page 1: ten students, eight questions (question 8 outside the stage),
// knowledge-only scoring. The hand-worked pages in tests/data/topics/ are
// derived from exactly these values (see the README there).
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/critical_r.h"
#include "analysis/level_groups.h"
#include "analysis/run_results.h"
#include "core/text_writer.h"
#include "core/analysis_run.h"
#include "core/settings.h"

namespace veltrane::testing {

inline void fillClass10(AnalysisRun& run, OptionSettings& options) {
  run.runTitle = "Q8.ANS (single version)  9:05:07 AM  3/4/2026";
  run.answerFileCount = 1;
  run.scoringMode = ScoringMode::KnowledgeOnly;
  run.studentCount = 10;
  run.lastColumn = 18;
  run.stageMask = "999000222 11111110";
  run.excludedItemCount = 1;
  run.stageItemCount = 7;
  run.levelLine = "999000444 AABBCCCB";
  run.levelLineGenerated = true;
  // Codes of questions 1-8: "2" right, "0" wrong, "1" omitted, blank outside the stage.
  const std::vector<std::string> codes = {"2200222 ", "2202222 ", "2200222 ", "2200202 ", "2220220 ",
                                          "2222020 ", "2220200 ", "2202020 ", "2221000 ", "0220000 "};
  run.responseCodes.assign(1, "");
  for (std::size_t i = 0; i < codes.size(); ++i)
    run.responseCodes.push_back("STUDENT" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + " " +
                                codes[i]);
  options.discrimLevelCode = 1;
  options.masteryPercent = 90;
  options.page1Dis = "By Item Number";
  options.pages1234 = "All 4";
  options.optimize = "Discrimination";
}

// The stage-0 ItemTable of the class.
inline std::vector<ItemStatistics> class10Items() {
  std::vector<ItemStatistics> table(203);
  // item, right, included, PBR x 1000, variance x 1000, item score x 1000, low score
  const ItemStatistics items[] = {
      {1, 9, 1, 697, 100, 9000, 0},   {2, 10, 1, 0, 0, 10000, 0},   {3, 5, 1, -455, 278, 5000, 0},
      {4, 3, 1, 417, 233, 3000, 1},   {5, 6, 1, 594, 267, 6000, 0},  {6, 6, 1, 779, 267, 6000, 0},
      {7, 4, 1, 520, 267, 4000, 0},   {8, 7, 0, 0, 0, 0, 0},
  };
  for (const auto& item : items) table[static_cast<std::size_t>(item.itemNumber)] = item;
  return table;
}

// What the stages of a Discrimination run leave for page 1 of the class as
// `run` and `options` now stand.
inline RunResults class10Results(const AnalysisRun& run, const OptionSettings& options) {
  RunResults r;
  r.title = run.runTitle;
  r.options = options;
  r.scoringMode = run.scoringMode;
  r.answerFileCount = run.answerFileCount;
  r.studentCount = run.studentCount;
  r.lastColumn = run.lastColumn;
  r.criticalR = CriticalRTable::instance().valuesFor(10);  // df 8: .242 .443 .549 .632 .765
  StageResults& stage0 = r.stages[0];
  stage0.itemCount = run.stageItemCount;
  stage0.items = class10Items();
  stage0.itemSummary = ItemScoreSummary{7, 43.0f / 7.0f, 61.42857f, {}, {}, {}, {}};
  TestStatistics test;
  test.reliability = -0.0578507f;
  test.averagePbr = 0.3645441f;
  stage0.test = test;
  r.levelPage = levelPageOf(run, stage0.items, r.criticalR, options);
  return r;
}

// A golden file of tests/data/topics, without its line ends.
inline std::vector<std::string> golden(const std::string& name) {
  std::vector<std::string> lines;
  EXPECT_TRUE(readTextLines(std::filesystem::path(VELTRANE_TEST_DATA) / "topics" / name, lines)) << name;
  return lines;
}

// Line-by-line comparison that names the first lines that differ.
inline void expectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                            const std::string& what) {
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
    EXPECT_EQ(actual[i], expected[i]) << what << " line " << i + 1;
  EXPECT_EQ(actual.size(), expected.size()) << what;
}

}  // namespace veltrane::testing
