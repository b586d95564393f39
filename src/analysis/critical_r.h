// Critical values of r at the 0.50, 0.20, 0.10, 0.05 and 0.01 levels, the
// choice of one row for a class, the classification of an r and the forms in
// which each report shows a class.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace veltrane {

enum class SignificanceClass { A, B, C, D, E, None };

// The constant table: 42 rows of 33 characters, df in columns 1-3 and five
// 6-character fields of critical values. Built once, never changed.
class CriticalRTable {
public:
  static const CriticalRTable& instance();

  const std::vector<std::string>& rows() const { return rows_; }
  // The row for N students (df = N - 2): the row whose df equals df, else
  // the next lower tabulated df; df 999 or more, or below 1, takes the last row.
  int rowFor(int studentCount) const;
  // CurrentCriticalR for N students: index 1..5 in the level order
  // 0.50, 0.20, 0.10, 0.05, 0.01 (index 0 unused).
  std::array<double, 6> valuesFor(int studentCount) const;

private:
  CriticalRTable();
  std::vector<std::string> rows_;
  std::vector<int> df_;
};

// Classifies |r| against the five values, compared in single precision with >=.
SignificanceClass classify(float r, const std::array<double, 6>& criticalR);

// The letter "A".."E", or ' ' for None.
char classLetter(SignificanceClass c);

// S column of TABLE R1 (2 characters).
std::string tableR1Code(float r, const std::array<double, 6>& criticalR, int discrimLevelCode);
// Level-of-thinking table and performance profiles (4 characters). Adds one to
// observedLetterCounts for each positive letter it prints.
std::string levelCode(float r, const std::array<double, 6>& criticalR, int discrimLevelCode,
                      std::array<int, 5>& observedLetterCounts);
// Stage letter and TABLE R3/D3 cells (1 character): a negative r gives ' '.
char stageLetter(float r, const std::array<double, 6>& criticalR);
// The cell of a six-stage table that has no value.
inline constexpr const char* kDashCell = "      -  ";

// SIG line of TABLE R4/D4 (9 characters): "    A .01" .. "    E .50", else the dash cell.
std::string sigCell(float averageR, const std::array<double, 6>& criticalR);
// Item grouping: 1, 5, 10, 20, 50 for A..E, 0 for none; a negative r counts as 0.
int levelNumber(float r, const std::array<double, 6>& criticalR);

}  // namespace veltrane
