/*
 * Holds the constant critical-r table, picks one row from a student count and turns an r into a
 * significance class and the report cells that show it. valuesFor reads the row rowFor chooses,
 * and every classifier then compares |r| against that array, strongest level first. tableR1Code
 * and levelCode hide the weaker classes according to discrimLevelCode. levelCode also counts the
 * positive letters it prints into a tally the caller owns.
 */
#include "analysis/critical_r.h"

#include "core/analysis_run.h"
#include "core/text.h"

namespace veltrane {

CriticalRTable::CriticalRTable()
    : rows_{
      "  1  .707  .951  .988  .997 1.000", "  2  .499  .800  .900  .950  .990",
      "  3  .403  .687  .805  .879  .959", "  4  .347  .608  .729  .812  .918",
      "  5  .309  .551  .669  .755  .875", "  6  .281  .507  .621  .707  .835",
      "  7  .259  .471  .582  .666  .798", "  8  .242  .443  .549  .632  .765",
      "  9  .228  .418  .521  .602  .735", " 10  .216  .398  .497  .576  .708",
      " 11  .205  .380  .476  .553  .684", " 12  .196  .364  .457  .532  .662",
      " 13  .189  .350  .441  .514  .641", " 14  .182  .338  .426  .497  .623",
      " 15  .175  .327  .412  .482  .606", " 16  .170  .317  .400  .468  .590",
      " 17  .165  .307  .389  .456  .575", " 18  .160  .299  .378  .444  .561",
      " 19  .156  .291  .369  .433  .549", " 20  .152  .284  .360  .423  .537",
      " 21  .148  .277  .352  .413  .526", " 22  .145  .271  .344  .404  .515",
      " 23  .141  .265  .337  .396  .505", " 24  .138  .260  .330  .388  .496",
      " 25  .135  .254  .323  .381  .487", " 26  .133  .250  .317  .374  .479",
      " 27  .130  .245  .311  .367  .471", " 28  .128  .241  .306  .361  .463",
      " 29  .126  .237  .301  .355  .456", " 30  .124  .233  .296  .349  .449",
      " 35  .115  .216  .275  .325  .418", " 40  .107  .202  .257  .304  .393",
      " 45  .101  .190  .243  .288  .372", " 50  .096  .181  .231  .273  .354",
      " 55  .091  .172  .220  .261  .339", " 60  .087  .165  .211  .250  .325",
      " 70  .081  .153  .196  .232  .302", " 80  .076  .143  .183  .217  .283",
      " 90  .071  .135  .173  .205  .267", "100  .068  .128  .164  .195  .254",
      "120  .062  .117  .150  .178  .233", "999  .022  .041  .052  .062  .082",
      } {
  // Each row's df comes from its first three characters, so df_[k-1] pairs with rows_[k-1].
  for (const auto& row : rows_) df_.push_back(static_cast<int>(leadingNumber(row.substr(0, 3))));
  // The trailing 0 lets rowFor read df_[k] at k == 42 without leaving the vector.
  df_.push_back(0);  // the empty 43rd row
}

// A function-local static, so the table is built on first use and shared after that.
const CriticalRTable& CriticalRTable::instance() {
  static const CriticalRTable table;
  return table;
}

int CriticalRTable::rowFor(int studentCount) const {
  const int df = studentCount - 2;
  const int last = static_cast<int>(rows_.size());
  // A df between two tabulated values takes the lower row. For example, 33 students give df 31,
  // which falls between 30 and 35, so row 30 is used. No match up to the last row, as for df 0 or
  // df 1000, falls to row 42 (df 999).
  for (int k = 1; k <= last; ++k) {
    const int dfK = df_[static_cast<std::size_t>(k - 1)];
    const int dfNext = df_[static_cast<std::size_t>(k)];
    if (df == dfK || (df > dfK && dfNext > df) || k == last) return k;
  }
  return last;
}

std::array<double, 6> CriticalRTable::valuesFor(int studentCount) const {
  const std::string& row = rows_[static_cast<std::size_t>(rowFor(studentCount) - 1)];
  std::array<double, 6> values{};
  // Level L reads six characters from position 6L-2, so level 1 starts at 4, just after the df
  // column, and level 5 starts at 28.
  for (int level = 1; level <= 5; ++level) values[static_cast<std::size_t>(level)] = leadingNumber(mid(row, 6 * level - 2, 6));
  return values;
}

SignificanceClass classify(float r, const std::array<double, 6>& criticalR) {
  const float a = r < 0 ? -r : r;
  auto reaches = [&](int level) { return a >= static_cast<float>(criticalR[static_cast<std::size_t>(level)]); };
  // The values grow from level 1 to 5, so testing 5 first gives the strongest class reached. For
  // df 10 (.216 .398 .497 .576 .708), r = -0.55 reaches .497 but not .576 and so gives C.
  if (reaches(5)) return SignificanceClass::A;
  if (reaches(4)) return SignificanceClass::B;
  if (reaches(3)) return SignificanceClass::C;
  if (reaches(2)) return SignificanceClass::D;
  if (reaches(1)) return SignificanceClass::E;
  return SignificanceClass::None;
}

char classLetter(SignificanceClass c) {
  switch (c) {
    case SignificanceClass::A: return 'A';
    case SignificanceClass::B: return 'B';
    case SignificanceClass::C: return 'C';
    case SignificanceClass::D: return 'D';
    case SignificanceClass::E: return 'E';
    case SignificanceClass::None: break;
  }
  return ' ';
}

std::string tableR1Code(float r, const std::array<double, 6>& criticalR, int discrimLevelCode) {
  const SignificanceClass c = classify(r, criticalR);
  const bool negative = r < 0;
  bool shown = c != SignificanceClass::None;
  // Only C and D are hidden here. A and B always show, and so does E once classified. A hidden
  // negative r still shows its sign as "- ".
  if (c == SignificanceClass::C && discrimLevelCode < 1) shown = false;
  if (c == SignificanceClass::D && discrimLevelCode < 2) shown = false;
  if (!shown) return negative ? "- " : "  ";
  const char letter = classLetter(c);
  return negative ? std::string{'N', letter} : std::string{letter, ' '};
}

std::string levelCode(float r, const std::array<double, 6>& criticalR, int discrimLevelCode,
                      std::array<int, 5>& observedLetterCounts) {
  const SignificanceClass c = classify(r, criticalR);
  bool shown = c != SignificanceClass::None;
  // In this table D and E are hidden, not C and D as in TABLE R1.
  if (c == SignificanceClass::D && discrimLevelCode < 1) shown = false;
  if (c == SignificanceClass::E && discrimLevelCode < 2) shown = false;
  if (!shown) return "   _";
  const char letter = classLetter(c);
  // Negative letters are printed with N but are not counted, so observedLetterCounts tallies
  // positive letters only, indexed 0..4 for A..E.
  if (r < 0) return std::string{'N', letter, ' ', '_'};
  ++observedLetterCounts[static_cast<std::size_t>(letter - 'A')];
  return std::string{' ', letter, ' ', '_'};
}

char stageLetter(float r, const std::array<double, 6>& criticalR) {
  if (r < 0) return ' ';
  return classLetter(classify(r, criticalR));
}

std::string sigCell(float averageR, const std::array<double, 6>& criticalR) {
  // A negative average is shown as the dash cell before any classification.
  if (averageR < 0) return kDashCell;
  switch (classify(averageR, criticalR)) {
    case SignificanceClass::A: return "    A .01";
    case SignificanceClass::B: return "    B .05";
    case SignificanceClass::C: return "    C .10";
    case SignificanceClass::D: return "    D .20";
    case SignificanceClass::E: return "    E .50";
    case SignificanceClass::None: break;
  }
  return kDashCell;
}

int levelNumber(float r, const std::array<double, 6>& criticalR) {
  // A negative r is clamped to 0, and 0 reaches none of the table's positive values, so the result
  // is 0.
  if (r < 0) r = 0;
  switch (classify(r, criticalR)) {
    case SignificanceClass::A: return 1;
    case SignificanceClass::B: return 5;
    case SignificanceClass::C: return 10;
    case SignificanceClass::D: return 20;
    case SignificanceClass::E: return 50;
    case SignificanceClass::None: break;
  }
  return 0;
}

}  // namespace veltrane
