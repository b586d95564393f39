#include "analysis/ordering.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "report/stage_tables.h"
#include "run_fixture.h"

namespace veltrane {
namespace {

using testing::answerLine;
using testing::RunFixture;

// A scored class as stage scoring leaves it: student i has scores[i - 1];
// every student answered something unless listed in `silent` (1-based).
void scoredClass(RunFixture& f, const std::vector<float>& scores, int items, const std::vector<int>& silent = {}) {
  auto& run = f.run;
  const int n = static_cast<int>(scores.size());
  run.studentCount = n;
  run.stageItemCount = items;
  run.percentPerPoint = static_cast<float>(100.0 / items + 0.0000003);
  run.studentLines.assign(1, "");
  run.score.assign(1, 0.0f);
  run.rightCount.assign(1, 0);
  run.wrongCount.assign(1, 0);
  run.sequenceNumbers.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    const std::string id = "STUDENT" + std::to_string(i);
    run.studentLines.push_back(answerLine(id, std::string(static_cast<std::size_t>(items), 'A')));
    run.score.push_back(scores[static_cast<std::size_t>(i - 1)]);
    const bool answered = std::find(silent.begin(), silent.end(), i) == silent.end();
    run.rightCount.push_back(answered ? 1 : 0);
    run.wrongCount.push_back(0);
  }
}

// The stage's entries by position: sequence number and percent.
void expectEntries(const StageOrder& order, const std::vector<std::pair<int, int>>& expected) {
  ASSERT_EQ(order.students.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(order.students[k].sequence, expected[k].first) << "position " << k + 1;
    EXPECT_EQ(order.students[k].percent, expected[k].second) << "position " << k + 1;
  }
}

// Scores 3, 7, 5: the highest gets OPTD00001 and stands at position N.
TEST(OrderStudents, SequenceIdsFromTheTop) {
  RunFixture f;
  scoredClass(f, {3, 7, 5}, 10);
  const StageOrder order = orderStudents(f.ctx);
  EXPECT_EQ(f.run.score, (std::vector<float>{0, 3, 5, 7}));
  EXPECT_EQ(f.run.studentLines[3], answerLine("OPTD00001", std::string(10, 'A')));
  EXPECT_EQ(f.run.studentLines[2], answerLine("OPTD00002", std::string(10, 'A')));
  EXPECT_EQ(f.run.studentLines[1], answerLine("OPTD00003", std::string(10, 'A')));
  EXPECT_EQ(f.run.sequenceNumbers, (std::vector<int>{0, 3, 2, 1}));
  expectEntries(order, {{3, 30}, {2, 50}, {1, 70}});
}

TEST(OrderStudents, SequenceIdFormat) {
  EXPECT_EQ(sequenceId(1), "OPTD00001");
  EXPECT_EQ(sequenceId(12), "OPTD00012");
  EXPECT_EQ(sequenceId(123), "OPTD00123");
}

// The diminishing-gap sort leaves every class in ascending order.
TEST(OrderStudents, SortsAscending) {
  const std::vector<std::vector<float>> classes = {
      {4},
      {2, 1},
      {1, 2},
      {5, 3, 1},
      {2, 2, 1, 1, 2},
      {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
      {0.5f, 9, 3.5f, 3.5f, 0, 7, 1, 8, 2.5f, 6, 6, 4, 10, 0.5f, 5, 2, 9.5f},
  };
  for (const auto& scores : classes) {
    RunFixture f;
    scoredClass(f, scores, 20);
    f.run.stage = 1;  // no renaming: the IDs show where each line went
    orderStudents(f.ctx);
    std::vector<float> sorted = scores;
    std::sort(sorted.begin(), sorted.end());
    sorted.insert(sorted.begin(), 0.0f);
    EXPECT_EQ(f.run.score, sorted) << scores.size();
    // Each line moved with its score.
    for (std::size_t k = 1; k < f.run.score.size(); ++k) {
      const int student = static_cast<int>(leadingNumber(mid(f.run.studentLines[k], 8, 2)));
      EXPECT_EQ(scores[static_cast<std::size_t>(student - 1)], f.run.score[k]) << k;
    }
  }
}

// A student who answered no scored item gets no number and no entry in any
// stage; numbering goes on with the students below.
TEST(OrderStudents, SilentStudentIsSkippedAndNumberingGoesOn) {
  RunFixture f;
  f.run.scoringMode = ScoringMode::KnowledgeAndJudgment;
  // Student 2 left all 10 items blank and scores half of them.
  scoredClass(f, {8, 5, 7, 2}, 10, {2});
  const StageOrder stage0 = orderStudents(f.ctx);
  EXPECT_EQ(left(f.run.studentLines[4], 9), "OPTD00001");
  EXPECT_EQ(left(f.run.studentLines[3], 9), "OPTD00002");
  EXPECT_EQ(left(f.run.studentLines[2], 9), "STUDENT2 ");
  EXPECT_EQ(left(f.run.studentLines[1], 9), "OPTD00003");
  expectEntries(stage0, {{3, 20}, {0, 0}, {2, 70}, {1, 80}});

  // Stage 1 rescoring puts the silent student on top: still no entry.
  f.run.stage = 1;
  f.run.score = {0, 1, 9, 3, 4};  // in the order of studentLines: OPTD3, STUDENT2, OPTD2, OPTD1
  const StageOrder stage1 = orderStudents(f.ctx);
  EXPECT_EQ(left(f.run.studentLines[4], 9), "STUDENT2 ");
  expectEntries(stage1, {{3, 10}, {2, 30}, {1, 40}, {0, 0}});
}

// A student ID whose characters 7-9 are digits is not taken for a sequence
// number in later stages.
TEST(OrderStudents, LaterStagesUseTheRememberedNumberNotTheId) {
  RunFixture f;
  scoredClass(f, {0, 4}, 10, {1});
  f.run.studentLines[1] = answerLine("123456789", std::string(10, ' '));
  orderStudents(f.ctx);
  f.run.stage = 2;
  const StageOrder stage2 = orderStudents(f.ctx);
  EXPECT_EQ(stage2.students[0].sequence, 0);
  EXPECT_EQ(stage2.students[1].sequence, 1);
}

struct SummaryCase {
  const char* name;
  std::vector<float> scores;
  int items;
  std::vector<std::string> cells;  // lines 1-7
};

class StageSummary : public ::testing::TestWithParam<SummaryCase> {};

// The scores' summary as TABLE R4/D4 shows it; a stage without statistics
// has no cells below line 7.
TEST_P(StageSummary, Cells) {
  const auto& c = GetParam();
  RunFixture f;
  scoredClass(f, c.scores, c.items);
  StageResults stage;
  stage.scores = orderStudents(f.ctx).scores;
  const RunResults results;
  for (int line = 1; line <= 7; ++line)
    EXPECT_EQ(summaryCell(results, stage, line), c.cells[static_cast<std::size_t>(line - 1)]) << line;
  for (int line = 8; line <= 22; ++line) EXPECT_EQ(summaryCell(results, stage, line), "") << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, StageSummary,
    ::testing::Values(
        // Mean 2.5; the zero score counts in every sum: SS 13, S3 0, S4 78.25.
        SummaryCase{"ZeroScoreCounts",
                    {0, 2, 3, 5},
                    5,
                    {"      4  ", "    002.5", "    050.0", "    002.1", "    041.6", "    0.000", "   -1.148"}},
        // Mean 1.5: SS 17, S3 36, S4 160.25.
        SummaryCase{"SkewedClass",
                    {0, 0, 1, 5},
                    5,
                    {"      4  ", "    001.5", "    030.0", "    002.4", "    047.6", "    1.027", "   -0.782"}},
        SummaryCase{"OneItemStage",
                    {0, 1, 1},
                    1,
                    {"      3  ", "    000.7", "    066.7", "      -  ", "      -  ", "      -  ", "      -  "}},
        // Everyone alike: no spread, so no skewness or kurtosis.
        SummaryCase{"NoSpread",
                    {2, 2, 2},
                    4,
                    {"      3  ", "    002.0", "    050.0", "    000.0", "    000.0", "      -  ", "      -  "}},
        SummaryCase{"OneStudent",
                    {3},
                    4,
                    {"      1  ", "    003.0", "    075.0", "    000.0", "    000.0", "      -  ", "      -  "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrderStudents, ReturnsTheStageSummaryValues) {
  RunFixture f;
  scoredClass(f, {5, 0, 3, 2}, 5);
  const StageOrder order = orderStudents(f.ctx);
  EXPECT_EQ(order.scores.studentCount, 4);
  EXPECT_FLOAT_EQ(order.scores.mean, 2.5f);
  EXPECT_FLOAT_EQ(order.sumSquares, 13.0f);
  EXPECT_FLOAT_EQ(*order.scores.sd, std::sqrt(13.0f / 3.0f));
}

}  // namespace
}  // namespace veltrane
