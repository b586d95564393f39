#include "analysis/grades.h"

#include <gtest/gtest.h>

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

// What the driver does for a stage without items.
void emptyStage(RunFixture& f) {
  for (auto& line : f.run.gradeLines) line += kNone;
  f.run.emptyStageSeen = true;
}

std::string cell(const char* text) { return padRight(text, 9); }

// Default key, percents 95, 85, 85, 40.
TEST(GradeStage, DefaultKey) {
  RunFixture f;
  orderedClass(f, {8, 17, 17, 19}, 20);
  gradeStage(f.ctx);
  const std::vector<std::string> expected = {
      "",
      " 90%-100%     A    X        ",
      " 80%-89%      B    XX       ",
      " 70%-79%      C    -        ",
      " 60%-69%      D    -        ",
      "  0%-59%      F    X        ",
      "", "", "", "", ""};
  EXPECT_EQ(f.run.gradeLines, expected);
  EXPECT_EQ(f.ui.monitorLines[1], "Creating Histogram");
  EXPECT_TRUE(f.ui.messages.empty());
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
    gradeStage(f.ctx);
    EXPECT_EQ(f.run.gradeLines[1], " 92%-100%     A    -        ") << studentAbove;
    EXPECT_EQ(f.run.gradeLines[2], std::string(" 83%-91%      B    ") + (studentAbove ? cell("X") : kNone))
        << studentAbove;
    EXPECT_EQ(f.run.gradeLines[3], " 75%-82%      C*   -        ") << studentAbove;
    EXPECT_EQ(f.run.gradeLines[4], " 66%-74.9%    D    X        ") << studentAbove;
    EXPECT_EQ(f.run.gradeLines[5], "") << studentAbove;  // below the lowest student: no row yet
  }
}

TEST(GradeStage, CountColumn) {
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "X        "}, {7, "XXXXXXX  "}, {8, "XX008XX  "}, {12, "XX012XX  "}};
  for (const auto& [count, text] : cases) {
    RunFixture f;
    orderedClass(f, std::vector<float>(static_cast<std::size_t>(count), 10.0f), 10);
    gradeStage(f.ctx);
    EXPECT_EQ(f.run.gradeLines[1], " 90%-100%     A    " + text) << count;
  }
}

// A grade row whose label is built after empty stages stands aligned with
// the others, and a grade without students gets its empty cell, so every
// stage keeps its column.
TEST(GradeStage, RowsStayAlignedAcrossEmptyStages) {
  RunFixture f;
  orderedClass(f, {20, 20}, 20, 0);
  gradeStage(f.ctx);
  emptyStage(f);  // stage 1
  emptyStage(f);  // stage 2
  orderedClass(f, {8, 17}, 20, 3);
  gradeStage(f.ctx);
  const std::string none = kNone;
  EXPECT_EQ(f.run.gradeLines[1], " 90%-100%     A    " + cell("XX") + none + none + none);
  EXPECT_EQ(f.run.gradeLines[2], " 80%-89%      B    " + none + none + none + cell("X"));
  EXPECT_EQ(f.run.gradeLines[4], " 60%-69%      D    " + none + none + none + none);
  EXPECT_EQ(f.run.gradeLines[5], "  0%-59%      F    " + none + none + none + cell("X"));
  EXPECT_EQ(f.run.gradeLines[0], none + none);  // never a grade: only the empty stages' cells

  orderedClass(f, {17, 17}, 20, 4);
  gradeStage(f.ctx);
  EXPECT_EQ(f.run.gradeLines[2], " 80%-89%      B    " + none + none + none + cell("X") + cell("XX"));
  EXPECT_EQ(f.run.gradeLines[5], "  0%-59%      F    " + none + none + none + cell("X") + none);
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(f.run.gradeLines[static_cast<std::size_t>(row)].size(), 19u + 9 * 5) << row;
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

// A key that cannot grade shows "GradeError" and leaves the grade lines as
// they were; the run goes on.
TEST(GradeStage, UnusableKeyShowsGradeError) {
  const char* keys[] = {"", "abc", ",99,98,97,96,95,94,93,92,91,90,89,88", ",90,99999,0"};
  for (const char* text : keys) {
    RunFixture f;
    f.options.gradeKey = text;
    orderedClass(f, {5, 10}, 10);
    f.run.gradeLines[1] = "kept";
    gradeStage(f.ctx);
    ASSERT_EQ(f.ui.messages.size(), 1u) << text;
    EXPECT_EQ(f.ui.messages[0].title, "GradeError");
    EXPECT_EQ(f.ui.messages[0].icon, Icon::Information);
    EXPECT_EQ(f.ui.messages[0].buttons, Buttons::Ok);
    EXPECT_NE(f.ui.messages[0].text.find(std::string("\"") + text + "\""), std::string::npos) << text;
    EXPECT_EQ(f.run.gradeLines[1], "kept");
    EXPECT_EQ(f.run.gradeLines[2], "");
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
