#pragma once

#include "core/context.h"

namespace veltrane {

// Item and test statistics of a stage with items: ItemTable,
// significanceClasses, the cells of summary lines 15-22 and itemStageLines,
// the item score summary, the title stamp, and at stage 0 page 1 of the report.
void stageStatistics(Context& ctx);

}  // namespace veltrane
