#pragma once

#include "core/context.h"

namespace veltrane {

// Appends the six-stage tables (pages 2-4) to the ResultsFile.
void writeSixStageTables(Context& ctx);

}  // namespace veltrane
