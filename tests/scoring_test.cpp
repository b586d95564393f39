#include "analysis/scoring.h"

#include <gtest/gtest.h>

#include "analysis/key_prep.h"
#include "run_fixture.h"

namespace veltrane {
namespace {

using testing::answerLine;
using testing::RunFixture;

struct MarksCase {
  const char* name;
  const char* keyCode;
  float score;
  int percent;  // whole part of score x percentPerPoint + 0.5
};

class ScoreMarks : public ::testing::TestWithParam<MarksCase> {};

// 6 right, 3 wrong, 1 blank of 10: a blank earns half a point under
// knowledge and judgment.
TEST_P(ScoreMarks, SixRightThreeWrongOneBlank) {
  const auto& c = GetParam();
  RunFixture f;
  f.options.advAnaly = "Answ";
  f.intake({answerLine("S1", "ABCDABAAB ")}, answerLine(c.keyCode, "ABCDABCDAB"));
  prepareKey(f.ctx);
  ASSERT_EQ(scoreStage(f.ctx, {}), StageScoring::Scored);
  EXPECT_EQ(f.run.stageItemCount, 10);
  EXPECT_EQ(f.run.responseCodes[1], answerLine("S1", "2222220001"));
  EXPECT_EQ(f.run.score[1], c.score);
  EXPECT_EQ(f.run.scoreInCodeOrder[1], c.score);
  EXPECT_EQ(f.run.rightCount[1], 6);
  EXPECT_EQ(f.run.wrongCount[1], 3);
  EXPECT_EQ(wholePart(f.run.score[1] * f.run.percentPerPoint + 0.5), c.percent);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScoreMarks,
                         ::testing::Values(MarksCase{"KnowledgeOnly", "999000111", 6.0f, 60},
                                           MarksCase{"KnowledgeAndJudgment", "999001111", 6.5f, 65}),
                         [](const auto& info) { return std::string(info.param.name); });

// An unscored column ("G") is a blank code for everyone and counts nothing.
TEST(ScoreStage, UnscoredColumnIsBlank) {
  RunFixture f;
  f.intake({answerLine("S1", "ABC"), answerLine("S2", "AB ")}, answerLine("999000111", "ABC"),
           answerLine("999000222", "AAG"));
  prepareKey(f.ctx);
  scoreStage(f.ctx, {});
  EXPECT_EQ(f.run.responseCodes[1], answerLine("S1", "22 "));
  EXPECT_EQ(f.run.responseCodes[2], answerLine("S2", "22 "));
  EXPECT_EQ(f.run.rightCount[1], 2);
  EXPECT_EQ(f.run.wrongCount[1], 0);
}

// Item columns a short line does not reach are omitted answers, not wrong
// ones, whether the line came through key preparation or not.
TEST(ScoreStage, ShortLineMeansOmittedAnswers) {
  RunFixture f;
  f.intake({answerLine("S1", "AB"), answerLine("S2", "ABCD")}, answerLine("999000111", "ABCD"));
  prepareKey(f.ctx);
  f.run.studentLines[2] = "S2";
  scoreStage(f.ctx, {});
  EXPECT_EQ(f.run.responseCodes[1], answerLine("S1", "2211"));
  EXPECT_EQ(f.run.wrongCount[1], 0);
  EXPECT_EQ(f.run.responseCodes[2], answerLine("S2", "1111"));
  EXPECT_EQ(f.run.wrongCount[2], 0);
}

TEST(ScoreStage, LowerCaseMarkIsWrong) {
  RunFixture f;
  f.intake({answerLine("S1", "aBCD")}, answerLine("999000111", "ABCD"));
  prepareKey(f.ctx);
  scoreStage(f.ctx, {});
  EXPECT_EQ(f.run.responseCodes[1], answerLine("S1", "0222"));
}

// Each student is scored against the key of its own version.
TEST(ScoreStage, VersionLetterChoosesTheKey) {
  RunFixture f;
  f.intake({{answerLine("A1", "AB")}, {answerLine("B1", "BA"), answerLine("B2", "AB")}},
           {answerLine("999000111", "AB"), answerLine("999000111", "BA")});
  prepareKey(f.ctx);
  const std::string preparedKey = f.run.keyLine;
  scoreStage(f.ctx, {});
  EXPECT_EQ(f.run.responseCodes[1], answerLine("A1", "22"));
  EXPECT_EQ(f.run.responseCodes[2], answerLine("B1", "22"));
  EXPECT_EQ(f.run.responseCodes[3], answerLine("B2", "00"));
  EXPECT_EQ(f.run.keyLine, preparedKey);  // scoring reads each version's key, changes none
}

// With a 555 line every student is scored against the first file's key.
TEST(ScoreStage, Line555ScoresAgainstFirstKey) {
  RunFixture f;
  f.intake({{answerLine("A1", "AB")}, {answerLine("B1", "BA")}},
           {answerLine("999000111", "AB"), answerLine("999000111", "BA")});
  f.run.line555 = answerLine("999000555", "");
  prepareKey(f.ctx);
  scoreStage(f.ctx, {});
  EXPECT_EQ(f.run.responseCodes[2], answerLine("B1", "00"));
}

// Discrimination mode narrows the mask stage by stage by the stage-0
// significance letters; a stage left without items is empty, and so is
// every stage after it.
TEST(ScoreStage, DiscriminationStagesNarrowBySignificance) {
  RunFixture f;
  f.intake({answerLine("S1", "ABCDEF")}, answerLine("999000111", "ABCDEF"), answerLine("999000222", "AAAAAG"));
  prepareKey(f.ctx);
  scoreStage(f.ctx, {});
  ASSERT_EQ(f.run.stageItemCount, 5);
  f.run.significanceClasses = "          EDCB  ";

  struct Expected {
    const char* mask;
    int items;
  };
  const Expected expected[] = {
      {"999000222 1111  ", 4},  // stage 1: items without a class (5, and the unscored 6) drop
      {"999000222  111  ", 3},  // stage 2: E drops
      {"999000222   11  ", 2},  // stage 3: D
      {"999000222    1  ", 1},  // stage 4: C
  };
  for (int stage = 1; stage <= 4; ++stage) {
    f.run.stage = stage;
    EXPECT_EQ(scoreStage(f.ctx, {}), StageScoring::Scored) << stage;
    const auto& e = expected[stage - 1];
    EXPECT_EQ(f.run.stageMask, e.mask) << stage;
    EXPECT_EQ(f.run.stageItemCount, e.items) << stage;
    EXPECT_FLOAT_EQ(f.run.percentPerPoint, static_cast<float>(100.0 / e.items + 0.0000003));
  }
  EXPECT_EQ(f.run.responseCodes[1], answerLine("S1", "   2  "));

  // Stage 5 drops the last item (class B): empty.
  f.run.stage = 5;
  EXPECT_EQ(scoreStage(f.ctx, {}), StageScoring::NoItems);
  EXPECT_EQ(f.run.stageItemCount, 0);
}

// Reliability mode: 35 items. The 50- and 40-item stages are empty (the
// count stays), the others take the drop table rows that keep 30, 20 and 10
// items.
TEST(ScoreStage, ReliabilityStagesFromDropTable) {
  RunFixture f;
  f.options.optimize = "Reliability";
  const std::string marks(35, 'A');
  f.intake({answerLine("S1", marks)}, answerLine("999000111", marks));
  prepareKey(f.ctx);
  std::vector<DropRow> dropTable;
  for (int r = 0; r <= 35; ++r) {
    DropRow row;
    row.mask = "999000222 " + std::string(static_cast<std::size_t>(r), '0') + std::string(static_cast<std::size_t>(35 - r), '1');
    dropTable.push_back(row);
  }
  scoreStage(f.ctx, dropTable);
  EXPECT_EQ(f.run.stageItemCount, 35);

  for (int stage = 1; stage <= 2; ++stage) {
    f.run.stage = stage;
    EXPECT_EQ(scoreStage(f.ctx, dropTable), StageScoring::NoDropTableRow) << stage;
    EXPECT_EQ(f.run.stageItemCount, 35) << stage;
  }
  const int kept[] = {30, 20, 10};
  for (int stage = 3; stage <= 5; ++stage) {
    f.run.stage = stage;
    EXPECT_EQ(scoreStage(f.ctx, dropTable), StageScoring::Scored) << stage;
    const int items = kept[stage - 3];
    EXPECT_EQ(f.run.stageItemCount, items) << stage;
    EXPECT_EQ(f.run.stageMask, dropTable[static_cast<std::size_t>(35 - items)].mask) << stage;
    EXPECT_EQ(f.run.score[1], static_cast<float>(items)) << stage;
  }
}

}  // namespace
}  // namespace veltrane
