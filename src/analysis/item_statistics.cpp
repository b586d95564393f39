// Seam.
#include "analysis/item_statistics.h"

namespace veltrane {
void stageStatistics(Context& ctx) { ctx.results.close(); }
}  // namespace veltrane
