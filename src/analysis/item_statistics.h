#pragma once

#include <optional>
#include <vector>

#include "analysis/run_results.h"
#include "core/context.h"

namespace veltrane {

// Item and test statistics of a stage with items: the ItemTable, the item
// score summary and the test statistics; at stage 0 also
// run.significanceClasses, and run.levelLine when the answer file gave none.
//
// REQUIRES: a stage with items (stageItemCount >= 1) scored and ordered:
// responseCodes with scoreInCodeOrder, studentLines, versionKeys, stageMask,
// percentPerPoint, and `sumSquares` of the scores over every student.
// None, with nothing computed, for a class without students or items.
struct StageStatistics {
  std::vector<ItemStatistics> items;  // by item number 0..202; included == 1 when scored
  ItemScoreSummary itemSummary;
  TestStatistics test;
};
std::optional<StageStatistics> stageStatistics(Context& ctx, float sumSquares);

// Spearman-Brown projection of a reliability `best` measured on `items` items
// to a test of `targetItems` items; 0 where the projection is undefined.
float projectedReliability(float best, int items, float targetItems);

}  // namespace veltrane
