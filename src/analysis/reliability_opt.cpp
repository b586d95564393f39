// Seam: only what the driver relies on (the ResultsFile opened and closed).
#include "analysis/reliability_opt.h"

#include "pipeline/key_prep.h"

namespace veltrane {
void optimiseReliability(Context& ctx) {
  prepareKey(ctx);
  ctx.results.close();
}
}  // namespace veltrane
