#include "report/level_page.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/level_groups.h"
#include "core/text_writer.h"
#include "report/topic_files.h"
#include "temp_folder.h"
#include "topics_fixture.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

using testing::expectSameLines;
using testing::golden;

class LevelPage : public ::testing::Test {
protected:
  LevelPage() { testing::fillClass10(run, options); }

  // Stores the work files and writes the page, as a Discrimination run does.
  std::vector<std::string> writePage() {
    results = testing::class10Results(run, options);
    storeTopicFiles(appFolder, *results.levelPage,
                    ItemListContext{run.studentCount, run.scoringMode, results.criticalR, options.discrimLevelCode}, ui);
    TextWriter out;
    out.openMemory();
    writeLevelPage(results, out);
    EXPECT_TRUE(out.text().ends_with("\r\n")) << "every line ends";
    return splitLines(out.text());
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
  RunResults results;
};

TEST_F(LevelPage, MatchesHandWorkedTable) {
  expectSameLines(writePage(), golden("class10_level_table.txt"), "LevelTable");
  expectSameLines(lines("Topic1R.TXT"), golden("class10_topic1r.txt"), "Topic1R.TXT");
  expectSameLines(lines("Topic1H.TXT"), golden("class10_topic1h.txt"), "Topic1H.TXT");
  expectSameLines(lines("STopic1H.TXT"), golden("class10_stopic1h.txt"), "STopic1H.TXT");
  // B (question 1), C (5), A (6), D (7); the ND of question 3 and the
  // suppressed E of question 4 are not counted.
  EXPECT_EQ(results.levelPage->observedLetterCounts, (std::array<int, 5>{1, 1, 1, 1, 0}));
  EXPECT_TRUE(ui.messages.empty());
}

// No level line generated since start-up: the two score tables close the page.
TEST_F(LevelPage, ScoreTablesWhenNoLevelLineWasGenerated) {
  run.levelLineGenerated = false;
  expectSameLines(writePage(), golden("class10_level_table_score_tables.txt"), "LevelTable");
}

// Work files of an earlier run are replaced, not extended.
TEST_F(LevelPage, RecreatesWorkFilesOfAnEarlierRun) {
  const std::vector<std::string> stale(40, std::string(78, 'Z'));
  for (const char* name : {"Topic1R.TXT", "Topic1H.TXT", "STopic1H.TXT"}) folder.writeLines(name, stale);
  writePage();
  expectSameLines(lines("Topic1R.TXT"), golden("class10_topic1r.txt"), "Topic1R.TXT");
  expectSameLines(lines("Topic1H.TXT"), golden("class10_topic1h.txt"), "Topic1H.TXT");
  expectSameLines(lines("STopic1H.TXT"), golden("class10_stopic1h.txt"), "STopic1H.TXT");
}

// An empty middle group and a third group longer than the first: the empty
// column keeps its place, COUNT 0, AVERAGE 0%, reliability and AVE PBR 0.0, S " - ".
TEST_F(LevelPage, EmptyGroupKeepsItsColumn) {
  run.levelLine = "999000444 AACCCCCB";  // questions 3 and 4 move to the third group
  const auto page = writePage();
  const auto items = lines("Topic1R.TXT");
  ASSERT_EQ(items.size(), 10u);  // 5 head lines and the five rows of the third group
  EXPECT_EQ(items[0], " 95  10  (AVG)" + std::string(12, ' ') + "  0   0  (AVG)" + std::string(12, ' ') +
                          " 48   5  (AVG)");
  EXPECT_EQ(items[9], std::string(52, ' ') + " 30   3   4   _ BAD?");
  const std::string b23(23, ' ');
  ASSERT_EQ(page.size(), 29u);
  EXPECT_EQ(page[8], "100  10   2" + std::string(41, ' ') + " 60   6   5  C    ");
  EXPECT_EQ(page[12], std::string(52, ' ') + " 30   3   4      BAD? ");
  EXPECT_EQ(page[13], std::string(75, '-'));
  EXPECT_EQ(page[14], "COUNT     2" + b23 + "  0" + b23 + "  5" + std::string(6, ' ') + "  7");
  EXPECT_EQ(page[15], "AVERAGE  95%" + std::string(22, ' ') + "  0%" + std::string(22, ' ') + " 48%" +
                          std::string(5, ' ') + " 61%");
  EXPECT_TRUE(page[17].starts_with("KR20     0.0" + b23 + "0.0 ")) << page[17];
  EXPECT_TRUE(page[19].starts_with("AVE PBR  0.35" + std::string(22, ' ') + "0.0 ")) << page[19];
  EXPECT_TRUE(page[20].starts_with("S         E " + b23 + " - ")) << page[20];
}

// Work files that cannot be created are reported once each; the page does
// not depend on them and is whole.
TEST_F(LevelPage, WorkFilesThatCannotBeCreated) {
  std::filesystem::create_directories(folder.path() / "Topic1R.TXT");
  std::filesystem::create_directories(folder.path() / "Topic1H.TXT");
  const auto page = writePage();
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].title, "ERROR");
  EXPECT_EQ(ui.messages[0].text, " 21");  // EISDIR
  EXPECT_EQ(ui.messages[0].icon, Icon::Information);
  EXPECT_EQ(ui.messages[1].title, "Error");
  EXPECT_EQ(ui.messages[1].text, "Error  21  Is a directory  QueTopicErr\r\n\r\n");
  EXPECT_EQ(ui.messages[1].icon, Icon::Critical);
  expectSameLines(page, golden("class10_level_table.txt"), "LevelTable");
  EXPECT_EQ(lines("STopic1H.TXT"), golden("class10_stopic1h.txt"));
}

// Per-group statistics at their edges.
TEST(GroupStatistics, Edges) {
  AnalysisRun run;
  run.scoringMode = ScoringMode::KnowledgeOnly;
  const ItemStatistics q{1, 2, 1, 300, 0, 2000, 0};

  // One question: reliability 0, SEM = sqrt(SS / N) when the scores differ.
  auto g = groupStatistics({1, 1, 0, 0}, {q}, run);
  EXPECT_EQ(g.reliability, 0.0f);
  EXPECT_FLOAT_EQ(g.sem, 0.5f);                      // SS 1, N 4
  EXPECT_FLOAT_EQ(g.sd, std::sqrt(1.0f / 3.0f));
  EXPECT_FLOAT_EQ(g.averagePbr, 0.3f);

  // Every student with the same group score: SS 0, so reliability, SEM and SD 0.
  g = groupStatistics({1, 1, 1, 1}, {q, q}, run);
  EXPECT_EQ(g.reliability, 0.0f);
  EXPECT_EQ(g.sem, 0.0f);
  EXPECT_EQ(g.sd, 0.0f);

  // A PBR sum below 0 shows as 0.
  const ItemStatistics negative{2, 2, 1, -500, 0, 2000, 0};
  EXPECT_EQ(groupStatistics({2, 1, 1, 0}, {q, negative}, run).averagePbr, 0.0f);

  // A reliability of 1 or more: SEM is sqrt(SS / N).
  const ItemStatistics allRight{3, 4, 1, 0, 0, 4000, 0};
  g = groupStatistics({2, 2, 0, 0}, {allRight, allRight}, run);  // sum of pq 0: KR20 = 2
  EXPECT_FLOAT_EQ(g.reliability, 2.0f);
  EXPECT_FLOAT_EQ(g.sem, 1.0f);

  // No students at all: nothing divides by zero.
  g = groupStatistics({}, {q, q}, run);
  EXPECT_EQ(g.reliability, 0.0f);
  EXPECT_EQ(g.sd, 0.0f);
}

// Under knowledge-and-judgment an omitted answer earns half a point of the
// group score, and alpha sums the item variances.
TEST(GroupStatistics, KnowledgeAndJudgmentScoresAndAlpha) {
  AnalysisRun run;
  run.scoringMode = ScoringMode::KnowledgeAndJudgment;
  run.studentCount = 3;
  run.lastColumn = 13;
  run.stageMask = "999000222 110";
  run.levelLine = "999000444 CCC";
  run.responseCodes = {"", "S1        21 ", "S2        11 ", "S3        01 "};
  EXPECT_EQ(groupScores(run, 'C'), (std::vector<float>{1.5f, 1.0f, 0.5f}));
  EXPECT_EQ(groupScores(run, 'A'), (std::vector<float>{0, 0, 0}));

  const ItemStatistics a{1, 1, 1, 500, 250, 1500, 0}, b{2, 0, 1, 100, 250, 1000, 0};
  const auto g = groupStatistics({1.5f, 1.0f, 0.5f}, {a, b}, run);  // SS 0.5, N - 1 = 2
  EXPECT_FLOAT_EQ(g.reliability, 2.0f * (1.0f - 0.5f / 0.25f));
  EXPECT_FLOAT_EQ(g.sd, 0.5f);
}

}  // namespace
}  // namespace veltrane
