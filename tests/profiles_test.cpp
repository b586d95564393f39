#include "report/profiles.h"

#include <gtest/gtest.h>

#include "core/text_writer.h"
#include "report/topic_files.h"
#include "temp_folder.h"
#include "topics_fixture.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

using testing::expectSameLines;
using testing::golden;

class Page1 : public ::testing::Test {
protected:
  Page1() {
    std::filesystem::create_directories(folder.path() / "RESULTS");
    testing::fillClass10(run, options);
  }

  // Page 1 as the report writer gets it, with the work files stored as a
  // Discrimination run stores them.
  std::vector<std::string> writePage1() {
    const RunResults results = testing::class10Results(run, options);
    storeTopicFiles(appFolder, *results.levelPage,
                    ItemListContext{run.studentCount, run.scoringMode, results.criticalR, options.discrimLevelCode}, ui);
    TextWriter out;
    out.openMemory();
    writeDiscriminationPage1(results, out);
    bytes = out.text();
    return splitLines(bytes);
  }
  std::vector<std::string> lines(const std::string& relative) const {
    std::vector<std::string> out;
    readTextLines(folder.path() / relative, out);
    return out;
  }

  testing::TempFolder folder;
  AnalysisRun run;
  OptionSettings options = defaultOptionSettings();
  AppFolder appFolder{folder.path()};
  ScriptedUi ui;
  std::string bytes;
};

struct GoldenCase {
  const char* name;
  const char* page1Dis;
  const char* goldenFile;
};

class Page1Golden : public Page1, public ::testing::WithParamInterface<GoldenCase> {};

// Page 1 of the hand-worked class in each Page1Dis setting, and the three
// work files the level-of-thinking page left in the program folder.
TEST_P(Page1Golden, MatchesHandWorkedPageAndWorkFiles) {
  options.page1Dis = GetParam().page1Dis;
  expectSameLines(writePage1(), golden(GetParam().goldenFile), GetParam().goldenFile);
  expectSameLines(lines("Topic1R.TXT"), golden("class10_topic1r.txt"), "Topic1R.TXT");
  expectSameLines(lines("Topic1H.TXT"), golden("class10_topic1h.txt"), "Topic1H.TXT");
  expectSameLines(lines("STopic1H.TXT"), golden("class10_stopic1h.txt"), "STopic1H.TXT");
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_NE(bytes.find("OPTIMIZED DISCRIMINATION\r\n"), std::string::npos) << "lines end with CR LF";
}

INSTANTIATE_TEST_SUITE_P(
    Class10, Page1Golden,
    ::testing::Values(GoldenCase{"ByItemDifficulty", "By Item Difficulty", "class10_page1_by_difficulty.txt"},
                      GoldenCase{"ByItemNumber", "By Item Number", "class10_page1_by_number.txt"},
                      GoldenCase{"Both", "Both", "class10_page1_both.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Page feeds by Pages1234: with only page 1, "Both" still separates its two
// profiles but ends without a feed; a single profile then has none at all.
TEST_F(Page1, PageFeedsFollowPages1234) {
  options.pages1234 = "1";
  options.page1Dis = "Both";
  auto expected = golden("class10_page1_both.txt");
  ASSERT_EQ(expected.back(), "\f");
  expected.pop_back();
  expectSameLines(writePage1(), expected, "Both, page 1 only");

  options.page1Dis = "By Item Difficulty";
  auto single = golden("class10_page1_by_difficulty.txt");
  single.pop_back();
  expectSameLines(writePage1(), single, "by difficulty, page 1 only");
}

// A level line from the answer file before any was generated: LevelTable
// ends with the score tables, which page 1 carries in place of the summary
// block, followed by the validity line and the legend.
TEST_F(Page1, ScoreTablesStandInForTheSummaryBlock) {
  run.levelLineGenerated = false;
  options.page1Dis = "By Item Difficulty";
  expectSameLines(writePage1(), golden("class10_page1_score_tables.txt"), "score-table page 1");
}

// No question in any group (a level line of other codes): the page is whole,
// with empty columns and the stage's question count.
TEST_F(Page1, AllGroupsEmptyGiveACompletePage) {
  run.levelLine = "999000444 XYZ12345";
  for (const char* setting : {"By Item Difficulty", "By Item Number"}) {
    options.page1Dis = setting;
    const auto page = writePage1();
    ASSERT_EQ(page.size(), 29u) << setting;
    EXPECT_EQ(page[8], std::string(75, '-'));
    EXPECT_EQ(page[9], "TEST--" + std::string(69, '-'));
    EXPECT_EQ(page[19], "OB/EX         0/0      0/0      0/1      0/1      0/4     (and OB => 2EX)");
    EXPECT_EQ(page[28], "\f");
  }
  EXPECT_EQ(writePage1()[10], "COUNT      0                         0                         0       7");
}

// An empty middle group beside a third group longer than the first, by
// question number: shorter columns start with blank cells, and the N of the
// third column stays in front of the percent.
TEST_F(Page1, ShortAndEmptyColumnsByQuestionNumber) {
  run.levelLine = "999000444 AACCCCCB";
  const auto page = writePage1();
  ASSERT_EQ(page.size(), 34u);
  const std::string b52(52, ' '), b26(26, ' ');
  EXPECT_EQ(page[9], b52 + "  3 N 50   5 D    ");
  EXPECT_EQ(page[10], b52 + "  4   30   3     BAD? ");
  EXPECT_EQ(page[11], b52 + "  5   60   6 C    ");
  EXPECT_EQ(page[12], "  1   90   9 B" + std::string(12, ' ') + b26 + "  6   60   6 A    ");
  EXPECT_EQ(page[13], "  2  100  10 " + std::string(13, ' ') + b26 + "  7   40   4 D    ");
  EXPECT_EQ(page[14], "TEST--" + std::string(69, '-'));
  EXPECT_EQ(page[33], "\f");
}

}  // namespace
}  // namespace veltrane
