#include "analysis/reliability_opt.h"

#include <exception>

#include "analysis/reliability_core.h"
#include "analysis/text_writer.h"
#include "core/program_end.h"
#include "core/text.h"
#include "pipeline/key_prep.h"

namespace veltrane {

namespace {

constexpr int kTableWidth = 65;

// A failure of the step: the report stays as far as it was written.
[[noreturn]] void stopWithError(Context& ctx, const std::string& description) {
  ctx.results.close();
  ctx.ui.message("SSTError", description, Icon::Information);
  throw ProgramEnd{1};
}

ReliabilityInput inputFrom(const AnalysisRun& run, const OptionSettings& options) {
  ReliabilityInput in;
  in.studentCount = run.studentCount;
  in.studentLines = run.studentLines;
  in.versionKeys = run.versionKeys;
  in.versionCount = run.versionCount;
  in.lastColumn = run.lastColumn;
  in.scoringMode = run.scoringMode;
  in.stageMask = run.stageMask;
  in.masteryFirst = options.masteryFirst();
  in.masteryPercent = options.masteryPercent;
  return in;
}

const DropRow& rowAt(const std::vector<DropRow>& rows, long r) {
  static const DropRow blank;
  if (r < 0 || static_cast<std::size_t>(r) >= rows.size()) return blank;
  return rows[static_cast<std::size_t>(r)];
}

// A percent field read as a number: " - " and blank rows count as 0.
double percentOfRow(const std::vector<DropRow>& rows, long r) { return leadingNumber(rowAt(rows, r).percent); }

// Item, percent and reliability of a row. The reliability ends in the ninth
// column after the percent whatever its width: a negative value ("-0.266")
// takes one of the four blanks before it, so the fields after it keep their
// columns.
std::string rowFields(const DropRow& row) {
  const std::size_t width = row.reliability.size();
  const std::size_t gap = width <= 5 ? 4 : width < 9 ? 9 - width : 1;
  return row.item + " " + row.percent + std::string(gap, ' ') + row.reliability;
}

void writeTableR1(Context& ctx, const std::vector<DropRow>& rows, int k) {
  AnalysisRun& run = ctx.run;
  TextWriter& out = ctx.results;
  const bool mastery = ctx.options.masteryFirst();
  const double masteryPercent = ctx.options.masteryPercent;

  out.tab(11);
  out.writeLine(mastery ? "OPTIMIZED RELIABILITY - MASTERY ITEMS FIRST" : "OPTIMIZED RELIABILITY - ALL ITEMS IN ORDER");
  run.runTitle += "  " + ctx.clock.timeText() + "  " + ctx.clock.dateText();
  out.tab(roundHalfEven((66.0 - static_cast<double>(run.runTitle.size())) / 2.0 - 6.0));
  out.writeLine(run.runTitle + "  [TABLE R1]");
  out.dashes(kTableWidth);
  out.writeLine(" TOTAL    DROPPED      TEST        TOTAL    DROPPED      TEST");
  out.writeLine(" COUNTS  ITEM  % S  RELIABILITY    COUNTS  ITEM  % S  RELIABILITY");
  out.dashes(kTableWidth);

  // Rows 0..h on the left, h+1..2h+1 on the right; rows beyond k are blank.
  const long h = roundHalfUp((k - 1) / 2.0);
  for (long i = 0; i <= h; ++i) {
    std::string line = format(k - i, "@@@ ") + format(i, "@@@  ") + rowFields(rowAt(rows, i));
    // The full test, and the last row above the mastery percent before one below it.
    const bool leftStar = mastery && (i == 0 || (percentOfRow(rows, i) > masteryPercent &&
                                                 percentOfRow(rows, i + 1) < masteryPercent));
    line += leftStar ? "*     " : "      ";
    const long j = h + i + 1;
    if (k - j >= 0) line += format(k - j, "@@@ ") + format(j, "@@@  ");
    line += rowFields(rowAt(rows, j));
    if (mastery && i < h - 3 && percentOfRow(rows, j) >= masteryPercent &&
        percentOfRow(rows, j + 1) < masteryPercent)
      line += "*";
    out.writeLine(line);
  }
  out.dashes(kTableWidth);
  out.pageFeed();
}

}  // namespace

void optimiseReliability(Context& ctx) {
  prepareKey(ctx);
  AnalysisRun& run = ctx.run;
  const ReliabilityInput input = inputFrom(run, ctx.options);
  const int k = countScoredItems(input.stageMask, input.lastColumn);

  ctx.ui.monitorSetLine(0, "Scanning all " + numText(k) + " items of " + run.runTitle);
  DropResult result;
  try {
    result = rankItemsByReliability(input, [&](int itemsLeft) {
      ctx.ui.monitorSetLine(0, "Scan " + numText(itemsLeft) + " of " + run.runTitle);
    });
  } catch (const std::exception& e) {
    stopWithError(ctx, e.what());
  }
  run.dropTable = std::move(result.rows);

  ctx.results.close();
  if (!ctx.results.open(ctx.resultsPath(), TextWriter::Mode::Append))
    stopWithError(ctx, "Cannot open " + ctx.resultsPath().string() + " for appending.");
  writeTableR1(ctx, run.dropTable, k);
  const bool written = ctx.results.ok();
  ctx.results.close();
  if (!written || !ctx.results.ok()) stopWithError(ctx, "Cannot write " + ctx.resultsPath().string() + ".");
}

}  // namespace veltrane
