// Seam: every stage is empty until stage scoring exists.
#include "pipeline/scoring.h"

namespace veltrane {
void scoreStage(Context& ctx) {
  for (int line = 1; line <= kSummaryLineCount; ++line) ctx.run.stageSummaryLines[static_cast<std::size_t>(line)] += kDashCell;
  ctx.run.stageEmpty = true;
  ctx.results.close();
}
}  // namespace veltrane
