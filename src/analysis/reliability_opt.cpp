#include "analysis/reliability_opt.h"

#include <exception>

#include "analysis/reliability_core.h"
#include "core/program_end.h"
#include "core/text.h"
#include "analysis/key_prep.h"
#include "analysis/stage_mask.h"

namespace veltrane {

namespace {

// A failure of the ranking ends the run before any report is written.
[[noreturn]] void stopWithError(Context& ctx, const std::string& description) {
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
  in.rule = run.scoringRule;
  in.masteryFirst = options.masteryFirst();
  in.masteryPercent = options.masteryPercent;
  return in;
}

}  // namespace

std::vector<DropRow> optimiseReliability(Context& ctx) {
  // This must come first: inputFrom copies the key lines, version count, stage mask and scoring
  // rule that this call leaves in the run.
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
  // Only the rows leave; the values, dropped flags and mastery count of the result are discarded
  // here.
  return std::move(result.rows);
}

}  // namespace veltrane
