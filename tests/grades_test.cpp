#include "analysis/grades.h"

#include <gtest/gtest.h>

#include "report/stage_tables.h"
#include "run_fixture.h"

namespace veltrane {
namespace {

using testing::RunFixture;

constexpr const char* kNone = "-        ";

// An ordered class (ascending scores) in a stage with `items` items.
void orderedClass(RunFixture& f, const std::vector<float>& ascendingScores, int items, int stage = 0) {
  f.run.stage = stage;
  f.run.studentCount = static_cast<int>(ascendingScores.size());
  f.run.stageItemCount = items;
  f.run.percentPerPoint = static_cast<float>(100.0 / items + 0.0000003);
  f.run.score.assign(1, 0.0f);
  f.run.score.insert(f.run.score.end(), ascendingScores.begin(), ascendingScores.end());
}

std::string cell(const char* text) { return padRight(text, 9); }

// The grade rows of a run whose stages graded as given (none: an empty stage).
std::vector<std::string> rows(const OptionSettings& options, const std::array<std::optional<GradeCounts>, 6>& stages) {
  RunResults results;
  GradeKey key;
  if (!parseGradeKey(options.gradeKey, key)) results.gradeKey = key;
  for (std::size_t s = 0; s < 6; ++s) {
    results.stages[s].empty = !stages[s];
    results.stages[s].grades = stages[s];
  }
  return gradeRows(results);
}

// Default key, percents 95, 85, 85, 40: A 1, B 2, C and D nobody, F 1.
TEST(GradeStage, DefaultKey) {
  RunFixture f;
  orderedClass(f, {8, 17, 17, 19}, 20);
  const std::optional<GradeCounts> grades = gradeStage(f.ctx);
  ASSERT_TRUE(grades);
  EXPECT_EQ(grades->firstRow, 1);
  EXPECT_EQ(grades->counts, (std::vector<int>{1, 2, 0, 0, 1}));
  EXPECT_EQ(f.ui.monitorLines[1], "Creating Histogram");
  EXPECT_TRUE(f.ui.messages.empty());
  const std::string none = kNone;
  const std::string rest = none + none + none + none + none;
  EXPECT_EQ(rows(f.options, {grades, grades, grades, grades, grades, grades})[1],
            " 80%-89%      B    " + cell("XX") + cell("XX") + cell("XX") + cell("XX") + cell("XX") + cell("XX"));
  EXPECT_EQ(rows(f.options, {grades, {}, {}, {}, {}, {}}),
            (std::vector<std::string>{" 90%-100%     A    X        " + rest, " 80%-89%      B    XX       " + rest,
                                      " 70%-79%      C    -        " + rest, " 60%-69%      D    -        " + rest,
                                      "  0%-59%      F    X        " + rest}));
}

// An exact cut-off (".0") truncates: 74.6% is 74 for C and falls to D,
// whose range shows the ".9". The grade does not depend on the student
// above: after a B student the 74.6% student is still a D.
TEST(GradeStage, ExactCutOffTruncates) {
  for (const bool studentAbove : {false, true}) {
    RunFixture f;
    f.options.gradeKey = ",92,83,75.0,66,0";
    // 63 items: 47 right is 74.603%, 53 right 84.127%.
    orderedClass(f, studentAbove ? std::vector<float>{47, 53} : std::vector<float>{47}, 63);
    const auto grades = gradeStage(f.ctx);
    ASSERT_TRUE(grades);
    // Down to the lowest student's grade, D; F has no row.
    EXPECT_EQ(grades->counts, (std::vector<int>{0, studentAbove ? 1 : 0, 0, 1})) << studentAbove;
    const auto printed = rows(f.options, {grades, grades, grades, grades, grades, grades});
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_TRUE(printed[2].starts_with(" 75%-82%      C*   -        ")) << printed[2];
    EXPECT_TRUE(printed[3].starts_with(" 66%-74.9%    D    X        ")) << printed[3];
  }
}

TEST(GradeStage, CountColumn) {
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "X        "}, {7, "XXXXXXX  "}, {8, "XX008XX  "}, {12, "XX012XX  "}};
  for (const auto& [count, text] : cases) {
    RunFixture f;
    orderedClass(f, std::vector<float>(static_cast<std::size_t>(count), 10.0f), 10);
    const auto grades = gradeStage(f.ctx);
    EXPECT_TRUE(rows(f.options, {grades, {}, {}, {}, {}, {}})[0].starts_with(" 90%-100%     A    " + text)) << count;
  }
}

// A grade row first reached after empty stages stands aligned with the
// others, and a grade without students gets its empty cell, so every stage
// keeps its column; a grade no stage reached is not printed.
TEST(GradeStage, RowsStayAlignedAcrossEmptyStages) {
  RunFixture f;
  orderedClass(f, {20, 20}, 20, 0);
  const auto stage0 = gradeStage(f.ctx);
  orderedClass(f, {8, 17}, 20, 3);
  const auto stage3 = gradeStage(f.ctx);
  orderedClass(f, {17, 17}, 20, 4);
  const auto stage4 = gradeStage(f.ctx);
  const auto printed = rows(f.options, {stage0, {}, {}, stage3, stage4, {}});
  const std::string none = kNone;
  ASSERT_EQ(printed.size(), 5u);
  EXPECT_EQ(printed[0], " 90%-100%     A    " + cell("XX") + none + none + none + none + none);
  EXPECT_EQ(printed[1], " 80%-89%      B    " + none + none + none + cell("X") + cell("XX") + none);
  EXPECT_EQ(printed[3], " 60%-69%      D    " + none + none + none + none + none + none);
  EXPECT_EQ(printed[4], "  0%-59%      F    " + none + none + none + cell("X") + none + none);
  for (const auto& row : printed) EXPECT_EQ(row.size(), 19u + 9 * 6) << row;
}

struct LabelCase {
  const char* name;
  const char* key;
  int row;
  const char* label;
};

class GradeLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(GradeLabel, Reads) {
  const auto& c = GetParam();
  GradeKey key;
  ASSERT_FALSE(parseGradeKey(c.key, key));
  EXPECT_EQ(gradeLabel(key, c.row), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, GradeLabel,
    ::testing::Values(LabelCase{"TopGradeAboveA", "95,90,80,0", 0, " 95% & Up     AA   "},
                      LabelCase{"AUnderTopGrade", "95,90,80,0", 1, " 90%-94%      A    "},
                      LabelCase{"ZeroCutOffInUpperRows", "95,90,80,0", 3, "  0%-79%      C    "},
                      LabelCase{"ExactA", ",90.0,80,0", 1, " 90%-100%     A*   "},
                      LabelCase{"AfterExactA", ",90.0,80,0", 2, " 80%-89.9%    B    "},
                      LabelCase{"LowRowsHaveOwnNames", ",95,90,85,80,75,70,0", 6, " 70%-74%      X    "},
                      LabelCase{"LowRowZeroCutOff", ",95,90,85,80,75,70,0", 7, "  0%-69%      Y    "},
                      // A key that does not end in 0 has one more grade below its last entry.
                      LabelCase{"PastTheLastEntry", ",90,80", 3, "  0%-79%      C    "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseGradeKey, Entries) {
  GradeKey key;
  ASSERT_FALSE(parseGradeKey(",92,83,75.0,66,0,50,40", key));
  // Parsing stops at the first 0 cut-off from entry 2 on.
  ASSERT_EQ(key.entries.size(), 6u);
  EXPECT_EQ(key.firstRow(), 1);
  EXPECT_EQ(key.entries[3].cutOff, 75);
  EXPECT_TRUE(key.entries[3].exact);
  EXPECT_FALSE(key.entries[2].exact);
  ASSERT_FALSE(parseGradeKey("89.5,79.5,0", key));  // rounded half to even
  EXPECT_EQ(key.entries[0].cutOff, 90);
  EXPECT_EQ(key.entries[1].cutOff, 80);
  EXPECT_EQ(key.firstRow(), 0);
}

// A key that cannot grade shows "GradeError" and gives no grades; the run
// goes on.
TEST(GradeStage, UnusableKeyShowsGradeError) {
  const char* keys[] = {"", "abc", ",99,98,97,96,95,94,93,92,91,90,89,88", ",90,99999,0"};
  for (const char* text : keys) {
    RunFixture f;
    f.options.gradeKey = text;
    orderedClass(f, {5, 10}, 10);
    EXPECT_FALSE(gradeStage(f.ctx)) << text;
    ASSERT_EQ(f.ui.messages.size(), 1u) << text;
    EXPECT_EQ(f.ui.messages[0].title, "GradeError");
    EXPECT_EQ(f.ui.messages[0].icon, Icon::Information);
    EXPECT_EQ(f.ui.messages[0].buttons, Buttons::Ok);
    EXPECT_NE(f.ui.messages[0].text.find(std::string("\"") + text + "\""), std::string::npos) << text;
  }
}

// Cut-offs are percents: a key with one outside 0..100 cannot grade (it
// would also widen its row's label past 19 characters and shift the table).
TEST(ParseGradeKey, CutOffsOutsideZeroToHundredAreRefused) {
  GradeKey key;
  EXPECT_FALSE(parseGradeKey("100,90,0", key));
  EXPECT_EQ(gradeLabel(key, 0), "100% & Up     AA   ");
  EXPECT_EQ(parseGradeKey(",98:0,-16298:0,-16281,80,75", key),
            "The grade key \",98:0,-16298:0,-16281,80,75\" has a cut-off out of range: -16298:0");
  EXPECT_EQ(parseGradeKey("1000,90,0", key), "The grade key \"1000,90,0\" has a cut-off out of range: 1000");
}

}  // namespace
}  // namespace veltrane
