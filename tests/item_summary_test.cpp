#include "analysis/item_summary.h"

#include <gtest/gtest.h>

#include "analysis/critical_r.h"
#include "report/stage_tables.h"
#include "statistics_fixture.h"

namespace veltrane {
namespace {

using testing::StatsFixture;

struct Item {
  int numberRight;
  std::int32_t itemScore;  // thousandths
  int discrimination;      // r x 1000
  bool included = true;
};

// An ItemTable as the item statistics leave it for one stage.
struct Stage {
  // fill writes items from index 1 onward, so slot 0 is never filled.
  std::vector<ItemStatistics> table = std::vector<ItemStatistics>(203);
  std::array<double, 6> criticalR{};
};

Stage fill(StatsFixture& f, int students, ScoringMode mode, const std::vector<Item>& items) {
  AnalysisRun& run = f.run;
  Stage stage;
  run.studentCount = students;
  run.scoringMode = mode;
  // Item columns follow the first ten columns, so seven items give a lastColumn of 17.
  run.lastColumn = 10 + static_cast<int>(items.size());
  // The critical r values depend on the student count alone; 30 students give the df 28 row used
  // below.
  stage.criticalR = CriticalRTable::instance().valuesFor(students);
  run.stageItemCount = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    ItemStatistics& rec = stage.table[i + 1];
    rec.itemNumber = static_cast<int>(i + 1);
    rec.numberRight = items[i].numberRight;
    rec.included = items[i].included ? 1 : 0;
    // An excluded item keeps its numberRight but gets a score of 0, and stageItemCount counts only
    // included items.
    rec.itemScore = items[i].included ? items[i].itemScore : 0;
    rec.discrimination = items[i].discrimination;
    run.stageItemCount += rec.included;
  }
  return stage;
}

ItemScoreSummary summarise(StatsFixture& f, const Stage& stage) {
  return itemScoreSummary(f.ctx, stage.table, stage.criticalR);
}

// Lines 8-14 of TABLE R4/D4 for the summary.
std::vector<std::string> cells(const ItemScoreSummary& summary) {
  StageResults stage;
  stage.itemSummary = summary;
  std::vector<std::string> out;
  // An empty RunResults is passed, so the cells come from the stage's summary alone.
  for (int line = 8; line <= 14; ++line) out.push_back(summaryCell(RunResults{}, stage, line));
  return out;
}

TEST(ItemScoreSummary, MomentsRunOverEveryIncludedItemEvenWithNoRightAnswer) {
  StatsFixture f;
  // Item scores 7 8 5 5 0 7 of 8 students; item 7 is outside the stage.
  const Stage stage = fill(f, 8, ScoringMode::KnowledgeOnly,
       {{7, 7000, 0}, {8, 8000, 0}, {5, 5000, 0}, {5, 5000, 0}, {0, 0, 0}, {7, 7000, 0}, {3, 0, 0, false}});
  const ItemScoreSummary summary = summarise(f, stage);
  // Mean 32 / 6 = 5.333; SS = 41.333 with the item nobody got right
  // (12.889 without it): SD = sqrt(41.333 / 5) = 2.875, SD% 35.94,
  // skew -1.139, kurtosis 0.073.
  EXPECT_EQ(cells(summary), (std::vector<std::string>{"      6  ", "    005.3", "    066.7", "    002.9", "    035.9",
                                                    "   -1.139", "    0.073"}));
  // The excluded seventh item is left out, while the item nobody got right still counts.
  EXPECT_EQ(summary.itemCount, 6);
  // The percent is the mean over the student count: 5.333 / 8 x 100 = 66.667.
  EXPECT_NEAR(summary.meanPercent, 66.6667f, 1e-3f);
}

TEST(ItemScoreSummary, JudgmentScoringReadsTheItemScore) {
  StatsFixture f;
  // 10 students; item scores 7.5 and 2.5 (right answers plus half per blank).
  const Stage stage = fill(f, 10, ScoringMode::KnowledgeAndJudgment, {{7, 7500, 0}, {2, 2500, 0}});
  // Mean 5, so 50 % of 10 students; SS = 6.25 + 6.25 = 12.5, giving SD = sqrt(12.5 / 1) = 3.536,
  // which is 35.4 % of 10.
  EXPECT_EQ(cells(summarise(f, stage)), (std::vector<std::string>{"      2  ", "    005.0", "    050.0", "    003.5", "    035.4",
                                                    "    0.000", "   -2.000"}));
}

TEST(ItemScoreSummary, OneItemStageHasNoSpread) {
  StatsFixture f;
  // With one included item no spread can be computed, so each of the last four cells shows the
  // dash cell.
  const Stage stage = fill(f, 8, ScoringMode::KnowledgeOnly, {{6, 6000, 400}, {3, 0, 0, false}});
  EXPECT_EQ(cells(summarise(f, stage)), (std::vector<std::string>{"      1  ", "    006.0", "    075.0", kDashCell, kDashCell,
                                                    kDashCell, kDashCell}));
}

TEST(ItemScoreSummary, LevelLineClassesByMasteryAndDiscrimination) {
  // 30 students (df 28: .128 .241 .306 .361 .463), mastery 90 %: 27.0 right.
  const std::vector<Item> items = {
      {27, 27000, 0},          // mastery
      {26, 26000, 500},        // significant at .01
      {26, 26000, -600},       // negative: counts as no discrimination
      {10, 10000, 320},        // significant at .10 only
      {3, 0, 0, false},        // outside the stage
      {5, 5000, 130},          // significant at .50 only
  };
  struct Case {
    int discrimLevelCode;
    const char* expected;
  };
  // Only the classes of the fourth and sixth items change with the level code: code 0 puts them in
  // B and B, codes 1 and 2 in C and B, and code 3 in C and C.
  for (const Case& c : {Case{0, "999000444 ACBB B"}, Case{1, "999000444 ACBC B"}, Case{2, "999000444 ACBC B"},
                        Case{3, "999000444 ACBC C"}}) {
    StatsFixture f;
    f.options.masteryPercent = 90;
    f.options.discrimLevelCode = c.discrimLevelCode;
    summarise(f, fill(f, 30, ScoringMode::KnowledgeOnly, items));
    EXPECT_EQ(f.run.levelLine, c.expected) << "level code " << c.discrimLevelCode;
    EXPECT_TRUE(f.run.levelLineGenerated);
  }
}

TEST(ItemScoreSummary, GivenLevelLineStays) {
  StatsFixture f;
  const Stage stage = fill(f, 30, ScoringMode::KnowledgeOnly, {{27, 27000, 0}, {10, 10000, 500}});
  // Because a level line is set before summarising, the summary keeps it unchanged and does not
  // mark it as generated.
  f.run.levelLine = "999000444 BB";
  EXPECT_EQ(summarise(f, stage).itemCount, 2);
  EXPECT_EQ(f.run.levelLine, "999000444 BB");
  EXPECT_FALSE(f.run.levelLineGenerated);
}

}  // namespace
}  // namespace veltrane
