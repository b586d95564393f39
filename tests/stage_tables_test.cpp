#include "report/stage_tables.h"

#include <gtest/gtest.h>

#include "analysis/grades.h"
#include "run/driver.h"
#include "core/text_writer.h"
#include "statistics_fixture.h"

namespace veltrane {
namespace {

using testing::StatsFixture;

const std::string kGoldenFolder = std::string(VELTRANE_TEST_DATA) + "/statistics/";

// The lines after the last page-feed line of the report (its last page),
// checking on the way that every line ends with CR LF.
std::vector<std::string> lastPage(const std::string& text) {
  EXPECT_TRUE(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  auto feed = std::find(lines.rbegin(), lines.rend(), "\f");
  return std::vector<std::string>(feed.base(), lines.end());
}

std::vector<std::string> golden(const std::string& name) {
  std::vector<std::string> lines;
  EXPECT_TRUE(readTextLines(kGoldenFolder + name, lines)) << name;
  return lines;
}

void expectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
}

// The hand-scored class: 8 students, 6 items (key ABCDAB). Item 2 is right
// for everybody, item 5 for nobody, student 4 left item 6 blank.
const std::string kKey = "ABCDAB";
const std::vector<std::string> kMarks = {"DBDBCB", "ABCBCB", "ABCACB", "ABDDB ",
                                         "ABCDDB", "ABCDCB", "ABCDBB", "ABADBB"};

// The class as the intake leaves it, analysed by the six stages, and the
// tables written from what they found.
std::string runStages(StatsFixture& f, const std::string& title) {
  AnalysisRun& run = f.run;
  const std::string code = run.scoringMode == ScoringMode::KnowledgeOnly ? "999000111 " : "999001111 ";
  run.answerFiles = {"", "8.ANS"};
  run.answerFileCount = 1;
  run.runTitle = title;
  run.answerLines.assign(1, "");
  for (std::size_t i = 0; i < kMarks.size(); ++i) run.answerLines.push_back("S" + std::to_string(i + 1) + "        " + kMarks[i]);
  run.keyLineIndex = static_cast<int>(run.answerLines.size());
  run.answerLines.push_back(code + kKey);
  run.answerLines.push_back("");
  run.versionKeys = {"", "8   " + code + kKey};
  const RunResults results = analyseStages(f.ctx);
  EXPECT_EQ(results.title, title + "  9:05:07 AM  12/13/2026");
  TextWriter out;
  out.openMemory();
  writeSixStageTables(results, out);
  return out.text();
}

TEST(SixStageTables, DiscriminationReportOfHandScoredClassMatchesGolden) {
  StatsFixture f;
  f.options.optimize = "Discrimination";
  f.options.pages1234 = "All 4";
  f.options.advAnaly = "KR20";
  f.run.scoringMode = ScoringMode::KnowledgeOnly;
  // Stages keep items {1..6}, {1,3,4,6}, {1,3,4}, {1,3}, {1,3}; stage 5 (A only) is empty.
  const std::string text = runStages(f, "8.ANS (single version)");
  expectSameLines(lastPage(text), golden("table_d4.txt"));

  // TABLE D3: stage 5 was empty, so an item is listed by its stage-2 letter;
  // item 6 (E) left at stage 2, items 2 and 5 (no letter) at stage 1.
  const std::vector<std::string> lines = splitLines(text);
  auto d3 = std::find(lines.begin(), lines.end(), "DIFFICULTY AND DISCRIMINATION BY SIMULATED STAGES OF STANDARDIZATION");
  ASSERT_NE(d3, lines.end());
  const std::vector<std::string> expected = {
      "DIFFICULTY AND DISCRIMINATION BY SIMULATED STAGES OF STANDARDIZATION",
      "     8.ANS (single version)  9:05:07 AM  12/13/2026  [TABLE D3]",
      std::string(68, '-'),
      "ITEM  DIFFICULTY       DISCRIMINATION BY LEVEL OF SIGNIFICANCE",
      "      (percent)    All    E 0.50   D 0.20   C 0.10   B 0.05   A 0.01",
      std::string(68, '-'),
      "  1       88        B        B        A        B        B        ",
      "  3       63        B        B        C        A        A        ",
      "  4       63        D        D        C        ",
      std::string(68, '-'),
      "\f"};
  expectSameLines(std::vector<std::string>(d3, d3 + static_cast<long>(expected.size())), expected);
  EXPECT_EQ(*(d3 - 1), std::string(23, ' ') + "OPTIMIZED DISCRIMINATION");
}

TEST(SixStageTables, ReliabilityReportOfSixItemTestShowsEmptyStagesAsDashes) {
  StatsFixture f;
  f.options.optimize = "Reliability";
  f.options.page1Rel = "All Items In Order";
  f.options.pages1234 = "4";
  f.options.advAnaly = "Co a";
  // A 6-item test has no stage of 50 .. 10 items: stages 1-5 are dashes.
  expectSameLines(lastPage(runStages(f, "QUIZ8.ANS (single version)")), golden("table_r4.txt"));
}

// A run of three students over 45 items whose stage 0 has statistics, for
// the layout tests; the other stages are empty.
RunResults layoutRun(const char* optimize, const char* pages1234 = "All 4") {
  RunResults r;
  r.options = defaultOptionSettings();
  r.options.optimize = optimize;
  r.options.pages1234 = pages1234;
  r.studentCount = 3;
  r.title = "T";
  GradeKey key;
  EXPECT_FALSE(parseGradeKey(r.options.gradeKey, key));
  r.gradeKey = key;
  for (StageResults& stage : r.stages) stage.empty = true;
  StageResults& stage0 = r.stages[0];
  stage0.empty = false;
  stage0.itemCount = 45;
  stage0.scores.studentCount = 3;
  stage0.itemSummary = ItemScoreSummary{45, 0.0f, 0.0f, {}, {}, {}, {}};
  stage0.test = TestStatistics{};
  stage0.items.assign(203, ItemStatistics{});
  return r;
}

std::string tables(const RunResults& results) {
  TextWriter out;
  out.openMemory();
  writeSixStageTables(results, out);
  return out.text();
}

TEST(SixStageTables, PagesSettingChoosesPages) {
  struct Case {
    const char* pages1234;
    bool pages2and3;
    bool page4;
  };
  for (const Case& c : {Case{"All 4", true, true}, Case{"2", false, true}, Case{"", false, true}, Case{"1", false, false}}) {
    const std::string text = tables(layoutRun("Reliability", c.pages1234));
    EXPECT_EQ(text.find("[TABLE R2a]") != std::string::npos, c.pages2and3) << c.pages1234;
    EXPECT_EQ(text.find("[TABLE R2b]") != std::string::npos, c.pages2and3) << c.pages1234;
    EXPECT_EQ(text.find("[TABLE R3]") != std::string::npos, c.pages2and3) << c.pages1234;
    EXPECT_EQ(text.find("[TABLE R4]") != std::string::npos, c.page4) << c.pages1234;
    // No page feed after page 4.
    if (c.page4) {
      EXPECT_EQ(text.substr(text.size() - 64), std::string(62, '-') + "\r\n") << c.pages1234;
    }
  }
}

// 45 items: stage 1 (50) was empty and put a dash into every stage-1 cell, so
// an item is listed by its stage-2 cell.
TEST(SixStageTables, ItemTableProbesStageTwoCellAfterEmptyStage) {
  RunResults r = layoutRun("Reliability");
  auto setItem = [](StageResults& stage, int item, char letter) {
    ItemStatistics& rec = stage.items[static_cast<std::size_t>(item)];
    rec.included = 1;
    rec.letter = letter;
    rec.percentRight = 80;
  };
  for (int item : {1, 2, 3, 45}) setItem(r.stages[0], item, 'B');
  r.stages[1].marksItemLines = true;
  StageResults& stage2 = r.stages[2];
  stage2.empty = false;
  stage2.items.assign(203, ItemStatistics{});
  setItem(stage2, 1, 'A');  // kept with a letter
  setItem(stage2, 2, ' ');  // kept without a letter
  setItem(stage2, 45, 'D');  // item 3 dropped at stage 2
  const std::vector<std::string> lines = splitLines(tables(r));
  auto heading = std::find(lines.begin(), lines.end(),
                           "      (percent)    45       50       40       30       20       10");
  ASSERT_NE(heading, lines.end());
  const std::string stage0 = "     80        B        ";
  EXPECT_EQ(*(heading + 1), std::string(68, '-'));
  EXPECT_EQ(*(heading + 2), "  1  " + stage0 + "-        " + "A        ");
  EXPECT_EQ(*(heading + 3), " 45  " + stage0 + "-        " + "D        ");
  EXPECT_EQ(*(heading + 4), std::string(68, '-'));

  // Without an empty stage the stage-1 cell decides: an item without a
  // stage-1 letter is not listed.
  const StageResults kept = stage2;
  for (int s = 1; s <= 5; ++s) r.stages[static_cast<std::size_t>(s)] = kept;
  const std::vector<std::string> noEmpty = splitLines(tables(r));
  heading = std::find(noEmpty.begin(), noEmpty.end(), "      (percent)    45       50       40       30       20       10");
  ASSERT_NE(heading, noEmpty.end());
  EXPECT_EQ(*(heading + 2), "  1  " + stage0 + "A        A        A        A        A        ");
  EXPECT_EQ(*(heading + 3), " 45  " + stage0 + "D        D        D        D        D        ");
  EXPECT_EQ(*(heading + 4), std::string(68, '-'));
}

TEST(SixStageTables, StudentAndGradePages) {
  RunResults r = layoutRun("Discrimination");
  // Stage 0: three students; stage 1: the lowest has no entry.
  r.stages[0].students = {{3, 5}, {2, 67}, {1, 100}};
  r.stages[0].grades = GradeCounts{1, {1}};
  StageResults& stage1 = r.stages[1];
  stage1.empty = false;
  stage1.students = {{0, 0}, {1, 60}, {2, 80}};
  stage1.grades = GradeCounts{1, {0, 1}};
  const std::vector<std::string> lines = splitLines(tables(r));
  ASSERT_GE(lines.size(), 30u);
  const std::string none = "-        ";
  const std::vector<std::string> expected = {
      std::string(23, ' ') + "OPTIMIZED DISCRIMINATION",
      "    STUDENT SCORES BY SIX SIMULATED STAGES TEST OF STANDARDIZATION",
      // (72 - 1) / 2 - 6 = 29.5 goes to the even 30.
      std::string(29, ' ') + "T  [TABLE D2a]",
      std::string(71, '-'),
      "                DISCRIMINATION BY LEVEL OF SIGNIFICANCE",
      "     All        0.50        0.20        0.10        0.05        0.01",
      std::string(71, '-'),
      " ID  %SCORE  ID  %SCORE  ID  %SCORE  ID  %SCORE  ID  %SCORE  ID  %SCORE",
      std::string(71, '-'),
      "  1   100     2    80        -           -           -           -      ",
      "  2    67     1    60        -           -           -           -      ",
      "  3     5        -           -           -           -           -      ",
      std::string(71, '-'),
      // Over the students with an entry: stage 1's lowest position has none.
      "Range: 95          20           0           0           0           0         ",
      std::string(71, '-'),
      "",
      "  GRADE DISTRIBUTION BY SIX SIMULATED STAGES OF TEST STANDARDIZATION",
      std::string(29, ' ') + "T  [TABLE D2b]",
      std::string(71, '-'),
      "   RANGE    GRADE       DISCRIMINATION BY LEVEL OF SIGNIFICANCE",
      "                    All     0.50     0.20     0.10     0.05     0.01",
      std::string(71, '-'),
      // Grades no stage reached are not printed.
      " 90%-100%     A    X        " + none + none + none + none + none,
      " 80%-89%      B    " + none + "X        " + none + none + none + none,
      std::string(71, '-'),
      // Stage 1 has no statistics: no cell on the ITEMS line; empty stages a dash.
      "Count:         " + std::string("     45  ") + "      -        -        -        -  ",
      std::string(71, '-'),
      "\f"};
  expectSameLines(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
}

}  // namespace
}  // namespace veltrane
