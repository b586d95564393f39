#include "report/stage_tables.h"

#include <gtest/gtest.h>

#include "analysis/item_statistics.h"
#include "core/text_writer.h"
#include "statistics_fixture.h"

namespace veltrane {
namespace {

using testing::StatsFixture;

const std::string kGoldenFolder = std::string(VELTRANE_TEST_DATA) + "/statistics/";

// The lines after the last page-feed line of the report (its last page),
// checking on the way that every line ends with CR LF.
std::vector<std::string> lastPage(const std::filesystem::path& report) {
  const std::string text = testing::readFile(report);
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

// Lines 1-7 of the summary as the ordering step leaves them, one row of
// cells per non-empty stage (students, mean, mean %, SD, SD %, skew, kurtosis,
// every sum over all eight students).
using StageCells = std::array<const char*, 7>;

// Runs the six stages over the class the way the driver does.
void runStages(StatsFixture& f, const std::vector<StageCells>& studentCells) {
  AnalysisRun& run = f.run;
  run.clearStageBuffers();
  const bool reliability = f.options.reliabilityMode();
  for (run.stage = 0; run.stage <= 5; ++run.stage) {
    if (run.stage > 0 && !reliability) f.narrowMask(run.stage);
    // Reliability mode: a 6-item test has no stage of 50 .. 10 items.
    const bool hasItems = (run.stage == 0 || !reliability) && f.scoreStage();
    if (hasItems) {
      const StageCells& cells = studentCells.at(static_cast<std::size_t>(run.stage));
      for (int line = 1; line <= 7; ++line) run.stageSummaryLines[static_cast<std::size_t>(line)] += cells[static_cast<std::size_t>(line - 1)];
      stageStatistics(f.ctx);
    } else {
      for (int line = 1; line <= kSummaryLineCount; ++line) run.stageSummaryLines[static_cast<std::size_t>(line)] += kDashCell;
      run.emptyStageSeen = true;
      for (auto& line : run.gradeLines) line += "-        ";
      for (int item = 1; item <= run.stageItemCount; ++item) run.itemStageLines[static_cast<std::size_t>(item)] += "-        ";
    }
  }
  run.stage = 5;
  writeSixStageTables(f.ctx);
}

TEST(SixStageTables, DiscriminationReportOfHandScoredClassMatchesGolden) {
  StatsFixture f;
  f.options.optimize = "Discrimination";
  f.options.pages1234 = "All 4";
  f.setClass(kKey, kMarks, ScoringMode::KnowledgeOnly);
  f.run.runTitle = "8.ANS (single version)";
  // Stages keep items {1..6}, {1,3,4,6}, {1,3,4}, {1,3}, {1,3}; stage 5 (A only) is empty.
  runStages(f, {{"      8  ", "    004.0", "    066.7", "    001.1", "    017.8", "   -0.750", "   -0.500"},
                {"      8  ", "    003.0", "    075.0", "    001.1", "    026.7", "   -0.750", "   -0.500"},
                {"      8  ", "    002.1", "    070.8", "    001.0", "    033.0", "   -1.191", "    0.749"},
                {"      8  ", "    001.5", "    075.0", "    000.8", "    037.8", "   -1.061", "   -0.250"},
                {"      8  ", "    001.5", "    075.0", "    000.8", "    037.8", "   -1.061", "   -0.250"}});
  EXPECT_EQ(f.run.runTitle, "8.ANS (single version)  9:05:07 AM  12/13/2026");
  expectSameLines(lastPage(f.ctx.resultsPath()), golden("table_d4.txt"));

  // TABLE D3: stage 5 was empty, so an item is listed by its stage-2 letter;
  // item 6 (E) left at stage 2, items 2 and 5 (no letter) at stage 1.
  std::vector<std::string> lines;
  ASSERT_TRUE(readTextLines(f.ctx.resultsPath(), lines));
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
  f.setClass(kKey, kMarks, ScoringMode::KnowledgeAndJudgment);
  // The reliability optimisation stamped the title and wrote TABLE R1.
  f.run.runTitle = "QUIZ8.ANS (single version)  9:05:07 AM  12/13/2026";
  writeTextLines(f.ctx.resultsPath(), {"table r1 heading", "", "", "", "", "", std::string(65, '-'), "\f"});
  runStages(f, {{"      8  ", "    004.1", "    067.7", "    001.0", "    016.9", "   -0.945", "    0.149"}});
  EXPECT_EQ(f.run.runTitle, "QUIZ8.ANS (single version)  9:05:07 AM  12/13/2026");
  expectSameLines(lastPage(f.ctx.resultsPath()), golden("table_r4.txt"));
}

// A run state with the buffers as the stages leave them, for the layout tests.
void fillBuffers(StatsFixture& f) {
  AnalysisRun& run = f.run;
  run.clearStageBuffers();
  run.studentCount = 3;
  run.runTitle = "T";
  for (int line = 1; line <= kSummaryLineCount; ++line) run.stageSummaryLines[static_cast<std::size_t>(line)] = kDashCell;
  run.stageSummaryLines[8] = "     45  " + std::string(kDashCell);
}

TEST(SixStageTables, PagesSettingChoosesPages) {
  struct Case {
    const char* pages1234;
    bool pages2and3;
    bool page4;
  };
  for (const Case& c : {Case{"All 4", true, true}, Case{"2", false, true}, Case{"", false, true}, Case{"1", false, false}}) {
    StatsFixture f;
    f.options.optimize = "Reliability";
    f.options.pages1234 = c.pages1234;
    fillBuffers(f);
    writeTextLines(f.ctx.resultsPath(), {"PAGE 1"});
    writeSixStageTables(f.ctx);
    const std::string text = testing::readFile(f.ctx.resultsPath());
    EXPECT_EQ(text.rfind("PAGE 1\r\n", 0), 0u) << c.pages1234;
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

TEST(SixStageTables, ItemTableProbesStageTwoCellAfterEmptyStage) {
  StatsFixture f;
  f.options.optimize = "Reliability";
  fillBuffers(f);
  // 45 items: stage 1 (50) was empty and put a dash into every stage-1 cell.
  const std::string stage0 = "     80        B        ";
  f.run.itemStageLines[1] = stage0 + "-        " + "A        ";  // kept with a letter at stage 2
  f.run.itemStageLines[2] = stage0 + "-        " + "         ";  // kept without a letter
  f.run.itemStageLines[3] = stage0 + "-        ";               // dropped at stage 2
  f.run.itemStageLines[45] = stage0 + "-        " + "D        ";
  f.run.emptyStageSeen = true;
  writeSixStageTables(f.ctx);
  std::vector<std::string> lines;
  ASSERT_TRUE(readTextLines(f.ctx.resultsPath(), lines));
  auto heading = std::find(lines.begin(), lines.end(),
                           "      (percent)    45       50       40       30       20       10");
  ASSERT_NE(heading, lines.end());
  EXPECT_EQ(*(heading + 1), std::string(68, '-'));
  EXPECT_EQ(*(heading + 2), "  1  " + f.run.itemStageLines[1]);
  EXPECT_EQ(*(heading + 3), " 45  " + f.run.itemStageLines[45]);
  EXPECT_EQ(*(heading + 4), std::string(68, '-'));

  // Without an empty stage the stage-1 cell decides: every dash counts.
  StatsFixture g;
  g.options.optimize = "Reliability";
  fillBuffers(g);
  g.run.itemStageLines = f.run.itemStageLines;
  writeSixStageTables(g.ctx);
  ASSERT_TRUE(readTextLines(g.ctx.resultsPath(), lines));
  heading = std::find(lines.begin(), lines.end(), "      (percent)    45       50       40       30       20       10");
  ASSERT_NE(heading, lines.end());
  EXPECT_EQ(*(heading + 2), "  1  " + f.run.itemStageLines[1]);
  EXPECT_EQ(*(heading + 3), "  2  " + f.run.itemStageLines[2]);
  EXPECT_EQ(*(heading + 4), "  3  " + f.run.itemStageLines[3]);
  EXPECT_EQ(*(heading + 5), " 45  " + f.run.itemStageLines[45]);
}

TEST(SixStageTables, StudentAndGradePages) {
  StatsFixture f;
  f.options.optimize = "Discrimination";
  fillBuffers(f);
  AnalysisRun& run = f.run;
  // Stage 0: three students; stage 1: the lowest has no entry.
  run.stageStudentTable.at(1, 3, 0) = 1;
  run.stageStudentTable.at(2, 3, 0) = 100;
  run.stageStudentTable.at(1, 2, 0) = 2;
  run.stageStudentTable.at(2, 2, 0) = 67;
  run.stageStudentTable.at(1, 1, 0) = 3;
  run.stageStudentTable.at(2, 1, 0) = 5;
  run.stageStudentTable.at(1, 3, 1) = 2;
  run.stageStudentTable.at(2, 3, 1) = 80;
  run.stageStudentTable.at(1, 2, 1) = 1;
  run.stageStudentTable.at(2, 2, 1) = 60;
  run.gradeLines[0] = "-        ";
  run.gradeLines[6] = "-        -        ";  // no label: two empty stages, nobody in the grade
  run.gradeLines[1] = "  90-100   A       1        1  ";
  writeSixStageTables(f.ctx);
  std::vector<std::string> lines;
  ASSERT_TRUE(readTextLines(f.ctx.resultsPath(), lines));
  ASSERT_GE(lines.size(), 30u);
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
      "  90-100   A       1        1  ",
      std::string(71, '-'),
      "Count:         " + run.stageSummaryLines[8],
      std::string(71, '-'),
      "\f"};
  expectSameLines(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
}

TEST(SixStageTables, ReportThatCannotBeOpenedShowsMessageAndWritesNothing) {
  StatsFixture f;
  fillBuffers(f);
  std::filesystem::remove_all(f.app.results());
  writeSixStageTables(f.ctx);
  ASSERT_EQ(f.ui.messages.size(), 1u);
  EXPECT_EQ(f.ui.messages[0].title, "Printout1 Open");
  EXPECT_EQ(f.ui.messages[0].text, "No such file or directory");
  EXPECT_EQ(f.ui.messages[0].icon, Icon::Information);
  EXPECT_FALSE(std::filesystem::exists(f.ctx.resultsPath()));
}

}  // namespace
}  // namespace veltrane
