#include "report/table_r1.h"

#include "analysis/critical_r.h"
#include "core/text.h"
#include "core/text_writer.h"

namespace veltrane {

namespace {

constexpr int kTableWidth = 65;

const DropRow& rowAt(const std::vector<DropRow>& rows, long r) {
  static const DropRow blank;
  if (r < 0 || static_cast<std::size_t>(r) >= rows.size()) return blank;
  return rows[static_cast<std::size_t>(r)];
}

// Percent of a row; the full test and blank rows count as 0.
double percentOfRow(const std::vector<DropRow>& rows, long r) { return static_cast<double>(rowAt(rows, r).percent); }

// The item and percent fields of a row (three characters): " - " for the
// full test, and for a scan that dropped nothing below it (it repeats the row
// above).
std::string numberText(const DropRow& row, long value) {
  switch (row.kind) {
    case DropRow::Kind::Blank: return "";
    case DropRow::Kind::FullTest: return " - ";
    case DropRow::Kind::NoDrop:
      if (row.item == 0) return " - ";
      break;
    default: break;
  }
  return format(value, "@@@");
}
std::string itemText(const DropRow& row) { return numberText(row, row.item); }
std::string percentText(const DropRow& row) { return numberText(row, row.percent); }

std::string reliabilityText(const DropRow& row) {
  switch (row.kind) {
    case DropRow::Kind::Blank: return "";
    case DropRow::Kind::Remaining: return "  -  ";
    default: return format(row.reliability, "0.000");
  }
}

// The blanks before a reliability and the value: it ends nine columns after
// the percent whatever its width, so a negative value ("-0.266") takes one
// of the four blanks and the fields after it keep their columns.
std::string reliabilityField(const DropRow& row) {
  const std::string value = reliabilityText(row);
  const std::size_t width = value.size();
  const std::size_t gap = width <= 5 ? 4 : width < 9 ? 9 - width : 1;
  return std::string(gap, ' ') + value;
}

// Item, percent, the code of the dropped item and the reliability. A row
// without an item number (row 0, blank rows) has a blank code on the left
// and none on the right.
std::string rowFields(const RunResults& results, const DropRow& row, bool left) {
  const int item = row.item;
  const std::string field = reliabilityField(row);
  if (!left && item == 0) return itemText(row) + " " + percentText(row) + field;
  std::string code = "  ";
  const std::vector<ItemStatistics>& items = results.stages[0].items;
  if (item >= 1 && item < static_cast<int>(items.size())) {
    const float r = static_cast<float>(items[static_cast<std::size_t>(item)].discrimination) / 1000.0f;
    code = tableR1Code(r, results.criticalR, results.options.discrimLevelCode);
  }
  // The code takes the first two of the blanks before the reliability.
  return itemText(row) + " " + percentText(row) + " " + code + "  " + field.substr(std::min<std::size_t>(2, field.size()));
}

}  // namespace

DropRowTexts dropRowTexts(const DropRow& row) { return {itemText(row), percentText(row), reliabilityText(row)}; }

void writeTableR1(const RunResults& results, TextWriter& out) {
  const std::vector<DropRow>& rows = results.dropTable;
  const int k = results.stages[0].itemCount;
  const bool mastery = results.options.masteryFirst();
  const double masteryPercent = results.options.masteryPercent;

  out.tab(11);
  out.writeLine(mastery ? "OPTIMIZED RELIABILITY - MASTERY ITEMS FIRST" : "OPTIMIZED RELIABILITY - ALL ITEMS IN ORDER");
  out.tab(roundHalfEven((66.0 - static_cast<double>(results.title.size())) / 2.0 - 6.0));
  out.writeLine(results.title + "  [TABLE R1]");
  out.dashes(kTableWidth);
  out.writeLine(" TOTAL    DROPPED      TEST        TOTAL    DROPPED      TEST");
  out.writeLine(" COUNTS  ITEM  % S  RELIABILITY    COUNTS  ITEM  % S  RELIABILITY");
  out.dashes(kTableWidth);

  // Rows 0..h on the left, h+1..2h+1 on the right; rows beyond k are blank.
  const long h = roundHalfUp((k - 1) / 2.0);
  for (long i = 0; i <= h; ++i) {
    std::string line = format(k - i, "@@@ ") + format(i, "@@@  ") + rowFields(results, rowAt(rows, i), true);
    // The full test, and the last row above the mastery percent before one below it.
    const bool leftStar = mastery && (i == 0 || (percentOfRow(rows, i) > masteryPercent &&
                                                 percentOfRow(rows, i + 1) < masteryPercent));
    line += leftStar ? "*     " : "      ";
    const long j = h + i + 1;
    if (k - j >= 0) line += format(k - j, "@@@ ") + format(j, "@@@  ");
    line += rowFields(results, rowAt(rows, j), false);
    if (mastery && i < h - 3 && percentOfRow(rows, j) >= masteryPercent &&
        percentOfRow(rows, j + 1) < masteryPercent)
      line += "*";
    out.writeLine(line);
  }
  out.dashes(kTableWidth);
  out.writeLine("%       Difficulty as percent right.");
  out.writeLine("S       Discrimination by level of significance");
  out.writeLine("        (A = 1%, B = 5%, C = 10%, D = 20%, E = 50%).");
  out.writeLine("N & -   Negative discrimination.");
  out.writeLine(mastery ? "*       Best estimates of test reliability." : "*       Best estimate of test reliability.");
  if (results.options.pages1234 != "1") out.pageFeed();
}

}  // namespace veltrane
