// Seam: only the opening of the ResultsFile so far.
#include "pipeline/key_prep.h"

namespace veltrane {
void prepareKey(Context& ctx) {
  ctx.results.open(ctx.resultsPath(),
                   ctx.options.reliabilityMode() ? TextWriter::Mode::Append : TextWriter::Mode::Write);
}
}  // namespace veltrane
