/*
 * Checks the critical-r table and the functions that grade a correlation against one of its rows.
 * `CriticalRTable::instance()` holds 42 fixed-width text rows; `rowFor` picks a row from the
 * number of students, `valuesFor` turns that row into thresholds read at indexes 1 to 5, and
 * `classify`, `tableR1Code`, `levelCode`, `stageLetter`, `sigCell` and `levelNumber` each compare
 * an r with those thresholds. Most tests use N = 27, which maps to df 25.
 */
#include "analysis/critical_r.h"

#include <gtest/gtest.h>

#include "core/analysis_run.h"

namespace veltrane {
namespace {

TEST(CriticalRTable, HoldsFortyTwoRowsOfThirtyThreeCharacters) {
  const auto& rows = CriticalRTable::instance().rows();
  ASSERT_EQ(rows.size(), 42u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 33u) << row;
  // Each row is a 3-character df followed by five 6-character columns: 3 + 5 × 6 = 33.
  EXPECT_EQ(rows.front(), "  1  .707  .951  .988  .997 1.000");
  EXPECT_EQ(rows.back(), "999  .022  .041  .052  .062  .082");
}

struct RowCase {
  int students;
  int expectedDf;  // df of the row taken
};

class RowChoice : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowChoice, TakesRowOfEqualOrNextLowerDf) {
  const auto& table = CriticalRTable::instance();
  // `rowFor` is 1-based, hence `row - 1`; the first three characters of the row are its df.
  const int row = table.rowFor(GetParam().students);
  EXPECT_EQ(std::stoi(table.rows()[static_cast<std::size_t>(row - 1)].substr(0, 3)), GetParam().expectedDf)
      << "N = " << GetParam().students;
}

// The expected df is N − 2, or the next lower df that has a row. For example, N = 33 gives df 31,
// which takes row 30. N = 1 and N = 2 take the 999 row, as does N = 1001, while N = 1000 (df 998)
// still takes the 120 row.
INSTANTIATE_TEST_SUITE_P(Boundaries, RowChoice,
                         ::testing::Values(RowCase{1, 999}, RowCase{2, 999}, RowCase{3, 1}, RowCase{4, 2},
                                           RowCase{27, 25}, RowCase{32, 30}, RowCase{33, 30}, RowCase{36, 30},
                                           RowCase{37, 35}, RowCase{42, 40}, RowCase{61, 55}, RowCase{62, 60},
                                           RowCase{71, 60}, RowCase{72, 70}, RowCase{101, 90}, RowCase{102, 100},
                                           RowCase{121, 100}, RowCase{122, 120}, RowCase{150, 120},
                                           RowCase{200, 120}, RowCase{1000, 120}, RowCase{1001, 999},
                                           RowCase{5000, 999}));

TEST(CriticalRTable, ValuesOfRow25) {
  const auto v = CriticalRTable::instance().valuesFor(27);
  EXPECT_DOUBLE_EQ(v[1], 0.135);
  EXPECT_DOUBLE_EQ(v[2], 0.254);
  EXPECT_DOUBLE_EQ(v[3], 0.323);
  EXPECT_DOUBLE_EQ(v[4], 0.381);
  EXPECT_DOUBLE_EQ(v[5], 0.487);
  // N = 3 gives df 1, whose last column reads 1.000.
  EXPECT_DOUBLE_EQ(CriticalRTable::instance().valuesFor(3)[5], 1.0);
}

// A threshold counts as reached when |r| is greater than or equal to it. So 0.3809 just misses B's
// 0.381 and falls to C (0.323), and 0.14 reaches E (0.135).
TEST(Classify, ComparesWithGreaterOrEqualInSinglePrecision) {
  const auto v = CriticalRTable::instance().valuesFor(27);
  EXPECT_EQ(classify(0.381f, v), SignificanceClass::B);
  EXPECT_EQ(classify(-0.381f, v), SignificanceClass::B);
  EXPECT_EQ(classify(0.3809f, v), SignificanceClass::C);
  EXPECT_EQ(classify(0.5f, v), SignificanceClass::A);
  EXPECT_EQ(classify(0.14f, v), SignificanceClass::E);
  EXPECT_EQ(classify(0.1f, v), SignificanceClass::None);
  EXPECT_EQ(classify(0.0f, v), SignificanceClass::None);
}

// One r per class for N = 27 (df 25): A, B, C, D, E, none.
constexpr float kR[] = {0.50f, 0.40f, 0.33f, 0.26f, 0.14f, 0.10f};

TEST(DisplayForms, TableR1CodeByLevelCode) {
  const auto v = CriticalRTable::instance().valuesFor(27);
  // Rows are level codes 0 to 3. Code 0 leaves C and D blank and code 1 leaves D blank. A negative
  // r prints N before the letter, or "- " where the positive form is blank.
  const char* expected[4][6] = {
      {"A ", "B ", "  ", "  ", "E ", "  "},
      {"A ", "B ", "C ", "  ", "E ", "  "},
      {"A ", "B ", "C ", "D ", "E ", "  "},
      {"A ", "B ", "C ", "D ", "E ", "  "},
  };
  const char* expectedNegative[4][6] = {
      {"NA", "NB", "- ", "- ", "NE", "- "},
      {"NA", "NB", "NC", "- ", "NE", "- "},
      {"NA", "NB", "NC", "ND", "NE", "- "},
      {"NA", "NB", "NC", "ND", "NE", "- "},
  };
  for (int code = 0; code < 4; ++code)
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(tableR1Code(kR[k], v, code), expected[code][k]) << "code " << code << " r " << kR[k];
      EXPECT_EQ(tableR1Code(-kR[k], v, code), expectedNegative[code][k]) << "code " << code << " r " << -kR[k];
    }
}

TEST(DisplayForms, LevelCodeCountsOnlyPrintedPositiveLetters) {
  const auto v = CriticalRTable::instance().valuesFor(27);
  const char* expected[4][6] = {
      {" A _", " B _", " C _", "   _", "   _", "   _"},
      {" A _", " B _", " C _", " D _", "   _", "   _"},
      {" A _", " B _", " C _", " D _", " E _", "   _"},
      {" A _", " B _", " C _", " D _", " E _", "   _"},
  };
  for (int code = 0; code < 4; ++code) {
    // Counts are indexed A to E and kept across all twelve calls. The expected totals show that
    // negative r values and unprinted letters add nothing.
    std::array<int, 5> counts{};
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(levelCode(kR[k], v, code, counts), expected[code][k]) << "code " << code;
      std::string negative = levelCode(-kR[k], v, code, counts);
      std::string want = expected[code][k];
      // The negative form differs only by N in place of the leading blank.
      if (want != "   _") want[0] = 'N';
      EXPECT_EQ(negative, want) << "code " << code;
    }
    const std::array<int, 5> wantCounts{1, 1, 1, code >= 1 ? 1 : 0, code >= 2 ? 1 : 0};
    EXPECT_EQ(counts, wantCounts) << "code " << code;
  }
}

TEST(DisplayForms, StageLetterSigCellAndLevelNumber) {
  const auto v = CriticalRTable::instance().valuesFor(27);
  const char letters[] = {'A', 'B', 'C', 'D', 'E', ' '};
  const char* sig[] = {"    A .01", "    B .05", "    C .10", "    D .20", "    E .50", kDashCell};
  // Each class is paired with its percent level; below E, `levelNumber` gives 0, as it also does
  // for any negative r.
  const int numbers[] = {1, 5, 10, 20, 50, 0};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(stageLetter(kR[k], v), letters[k]);
    EXPECT_EQ(stageLetter(-kR[k], v), ' ');
    EXPECT_EQ(sigCell(kR[k], v), sig[k]);
    EXPECT_EQ(levelNumber(kR[k], v), numbers[k]);
    EXPECT_EQ(levelNumber(-kR[k], v), 0);
  }
}

}  // namespace
}  // namespace veltrane
