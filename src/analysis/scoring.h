#pragma once

#include <vector>

#include "core/context.h"

namespace veltrane {

// Stage scoring of run.stage. Stages 1-5 first set the stage mask: in
// Discrimination mode the previous mask loses the columns whose stage-0
// significance class is below the stage's level; in Reliability mode it is
// the row of `dropTable` that keeps 50, 40, 30, 20 or 10 items (row c - a, c
// the items of row 0's mask). Stage 0 keeps the mask of key preparation.
//
// Then counts stageItemCount, sets percentPerPoint and, for every student in
// the order of studentLines, fills responseCodes ("2" right, "0" wrong, "1"
// blank or beyond the end of the line, a blank for an unscored column),
// score, scoreInCodeOrder and the right and wrong counts, against
// run.scoringRule for the student's version.
//
// A stage without a drop table row or without items is empty and scores
// nobody.
enum class StageScoring { Scored, NoDropTableRow, NoItems };
StageScoring scoreStage(Context& ctx, const std::vector<DropRow>& dropTable);

}  // namespace veltrane
