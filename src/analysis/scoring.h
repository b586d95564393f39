#pragma once

#include "core/context.h"

namespace veltrane {

// Stage scoring of run.stage. Stages 1-5 first set the stage mask: in
// Discrimination mode the previous mask loses the columns whose stage-0
// significance class is below the stage's level; in Reliability mode it is
// the drop table row that keeps 50, 40, 30, 20 or 10 items (row c - a, c the
// items of row 0's mask). Stage 0 keeps the mask of key preparation.
//
// Then counts stageItemCount, sets percentPerPoint and, for every student in
// the order of studentLines, fills responseCodes ("2" right, "0" wrong, "1"
// blank or beyond the end of the line, a blank for an unscored column),
// score, scoreInCodeOrder, the counts, countedWeight and studentIds, against
// the key of the student's version. keyLine ends as the last student's key.
//
// An empty stage appends the dash cell to all 22 summary lines and sets
// stageEmpty; it closes ctx.results only when the mask left no item
// (Reliability's "fewer items than the stage keeps" leaves it as it is).
void scoreStage(Context& ctx);

}  // namespace veltrane
