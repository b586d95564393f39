// Page 1 of a Discrimination report: the level-of-thinking page written into
// the working file LevelTable (RESULTS/Table41a.txt), turned into the test
// performance profile(s) by percent right and/or by question number.
#pragma once

#include "core/context.h"

namespace veltrane {

// Called by the stage statistics at stage 0 in Discrimination mode, after the
// item score summary (so run.levelLine is not empty) and with ctx.results
// closed. Writes page 1 into the ResultsFile from its start (what it held is
// discarded), leaves it closed, and deletes LevelTable.
void writeDiscriminationPage1(Context& ctx);

}  // namespace veltrane
