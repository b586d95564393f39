#include "report/table_r1.h"

#include <cerrno>
#include <cstring>

#include "analysis/critical_r.h"
#include "core/program_end.h"
#include "core/text.h"
#include "core/text_writer.h"

namespace veltrane {

namespace {

constexpr int kTableWidth = 65;

[[noreturn]] void statError(Context& ctx, int number) {
  if (number == 0) number = EIO;
  ctx.ui.message("Error", "Error " + numText(number) + "  " + std::strerror(number) + "  StatError1" + kCrLf + kCrLf,
                 Icon::Critical);
  throw ProgramEnd{1};
}

const DropRow& rowAt(const std::vector<DropRow>& rows, long r) {
  static const DropRow blank;
  if (r < 0 || static_cast<std::size_t>(r) >= rows.size()) return blank;
  return rows[static_cast<std::size_t>(r)];
}

// A percent field read as a number: " - " and blank rows count as 0.
double percentOfRow(const std::vector<DropRow>& rows, long r) { return leadingNumber(rowAt(rows, r).percent); }

// The blanks before a reliability and the value: it ends nine columns after
// the percent whatever its width, so a negative value ("-0.266") takes one
// of the four blanks and the fields after it keep their columns.
std::string reliabilityField(const DropRow& row) {
  const std::size_t width = row.reliability.size();
  const std::size_t gap = width <= 5 ? 4 : width < 9 ? 9 - width : 1;
  return std::string(gap, ' ') + row.reliability;
}

// Item, percent, the code of the dropped item and the reliability. A row
// without an item number (row 0, blank rows) has a blank code on the left
// and none on the right.
std::string rowFields(const Context& ctx, const DropRow& row, bool left) {
  const int item = static_cast<int>(leadingNumber(row.item));
  const std::string field = reliabilityField(row);
  if (!left && item == 0) return row.item + " " + row.percent + field;
  std::string code = "  ";
  const AnalysisRun& run = ctx.run;
  if (item >= 1 && item < static_cast<int>(run.itemTable.size())) {
    const float r = static_cast<float>(run.itemTable[static_cast<std::size_t>(item)].discrimination) / 1000.0f;
    code = tableR1Code(r, run.currentCriticalR, ctx.options.discrimLevelCode);
  }
  // The code takes the first two of the blanks before the reliability.
  return row.item + " " + row.percent + " " + code + "  " + field.substr(std::min<std::size_t>(2, field.size()));
}

}  // namespace

void writeTableR1(Context& ctx, int k) {
  const AnalysisRun& run = ctx.run;
  const std::vector<DropRow>& rows = run.dropTable;
  const bool mastery = ctx.options.masteryFirst();
  const double masteryPercent = ctx.options.masteryPercent;
  TextWriter& out = ctx.results;
  errno = 0;
  if (!out.open(ctx.resultsPath(), TextWriter::Mode::Write)) statError(ctx, errno);

  out.tab(11);
  out.writeLine(mastery ? "OPTIMIZED RELIABILITY - MASTERY ITEMS FIRST" : "OPTIMIZED RELIABILITY - ALL ITEMS IN ORDER");
  out.tab(roundHalfEven((66.0 - static_cast<double>(run.runTitle.size())) / 2.0 - 6.0));
  out.writeLine(run.runTitle + "  [TABLE R1]");
  out.dashes(kTableWidth);
  out.writeLine(" TOTAL    DROPPED      TEST        TOTAL    DROPPED      TEST");
  out.writeLine(" COUNTS  ITEM  % S  RELIABILITY    COUNTS  ITEM  % S  RELIABILITY");
  out.dashes(kTableWidth);

  // Rows 0..h on the left, h+1..2h+1 on the right; rows beyond k are blank.
  const long h = roundHalfUp((k - 1) / 2.0);
  for (long i = 0; i <= h; ++i) {
    std::string line = format(k - i, "@@@ ") + format(i, "@@@  ") + rowFields(ctx, rowAt(rows, i), true);
    // The full test, and the last row above the mastery percent before one below it.
    const bool leftStar = mastery && (i == 0 || (percentOfRow(rows, i) > masteryPercent &&
                                                 percentOfRow(rows, i + 1) < masteryPercent));
    line += leftStar ? "*     " : "      ";
    const long j = h + i + 1;
    if (k - j >= 0) line += format(k - j, "@@@ ") + format(j, "@@@  ");
    line += rowFields(ctx, rowAt(rows, j), false);
    if (mastery && i < h - 3 && percentOfRow(rows, j) >= masteryPercent &&
        percentOfRow(rows, j + 1) < masteryPercent)
      line += "*";
    out.writeLine(line);
  }
  out.dashes(kTableWidth);
  out.writeLine("%       Difficulty as percent right.");
  out.writeLine("S       Discrimination by level of significance");
  out.writeLine("        (A = 1%, B = 5%, C = 10%, D = 20$, E = 50%).");
  out.writeLine("N & -   Negative discrimination.");
  out.writeLine(mastery ? "*       Best estimates of test reliability." : "*       Best estimate of test reliability.");
  if (ctx.options.pages1234 != "1") out.pageFeed();
  out.close();
  if (!out.ok()) statError(ctx, EIO);
}

}  // namespace veltrane
