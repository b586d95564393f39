// Seam.
#include "analysis/stage_tables.h"

namespace veltrane {
void writeSixStageTables(Context&) {}
}  // namespace veltrane
