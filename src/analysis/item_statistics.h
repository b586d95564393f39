#pragma once

#include "core/context.h"

namespace veltrane {

// Item and test statistics of a stage with items: ItemTable,
// significanceClasses, the cells of summary lines 15-22 and itemStageLines,
// the item score summary, the title stamp, and at stage 0 page 1 of the report.
//
// REQUIRES: a stage with items (stageItemCount >= 1) scored and ordered:
// responseCodes with scoreInCodeOrder, studentLines, versionKeys, stageMask,
// percentPerPoint and stageSumSquares (over every student).
// At stage 0 the ResultsFile is rewritten: TABLE R1 completed (Reliability
// mode; a file that cannot be read or rewritten ends the program after the
// "Error ... StatError1" message) or page 1 written (Discrimination mode).
void stageStatistics(Context& ctx);

// Spearman-Brown projection of a reliability `best` measured on `items` items
// to a test of `targetItems` items; 0 where the projection is undefined.
float projectedReliability(float best, int items, float targetItems);

}  // namespace veltrane
