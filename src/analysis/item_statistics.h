#pragma once

#include "core/context.h"

namespace veltrane {

// Item and test statistics of a stage with items: ItemTable,
// significanceClasses, the cells of summary lines 15-22 and itemStageLines,
// the item score summary and the title stamp. Page 1 is the driver's next
// step at stage 0.
//
// REQUIRES: a stage with items (stageItemCount >= 1) scored and ordered:
// responseCodes with scoreInCodeOrder, studentLines, versionKeys, stageMask,
// percentPerPoint and stageSumSquares (over every student).
// False, with nothing computed, for a class without students or items.
bool stageStatistics(Context& ctx);

// Spearman-Brown projection of a reliability `best` measured on `items` items
// to a test of `targetItems` items; 0 where the projection is undefined.
float projectedReliability(float best, int items, float targetItems);

}  // namespace veltrane
