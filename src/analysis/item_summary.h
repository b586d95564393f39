// The item score summary of a stage: the stage's items seen as a population
// of their own (count, mean item score, spread, skew, kurtosis), and the
// level line built from the stage-0 statistics when the answer file gave none.
#pragma once

#include <array>
#include <vector>

#include "analysis/run_results.h"
#include "core/context.h"

namespace veltrane {

// The item score of one record of the ItemTable: right answers plus half
// credit for omits (thousandths / 1000) under knowledge-and-judgment scoring,
// the number right under knowledge-only scoring.
float itemScoreOf(const ItemStatistics& item, ScoringMode mode);

// REQUIRES: `itemTable` filled for the stage by the item statistics,
// `criticalR` chosen for N, run.stageItemCount >= 1, run.studentCount >= 1.
// Returns the summary and, when run.levelLine is empty, builds it
// ("999000444 " and one of "A", "B", "C" or a blank per item column) and sets
// run.levelLineGenerated.
// Monitor lines 1-5 read " 2" .. " 6", then line 1 "Ranking (All Questions)".
ItemScoreSummary itemScoreSummary(Context& ctx, const std::vector<ItemStatistics>& itemTable,
                                  const std::array<double, 6>& criticalR);

}  // namespace veltrane
