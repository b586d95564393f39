#pragma once

#include "core/context.h"

namespace veltrane {

// Stage scoring: sets the stage mask of run.stage (from significanceClasses in
// Discrimination mode, from the DropTable in Reliability mode), counts the
// stage's items and scores every student. An empty stage gets the dash cell
// in every summary line and sets run.stageEmpty.
void scoreStage(Context& ctx);

}  // namespace veltrane
