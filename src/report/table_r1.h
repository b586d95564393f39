// TABLE R1, page 1 of a Reliability report: the drop table of the
// reliability optimisation, each dropped item with its stage-0 significance
// code, and the legend.
#pragma once

#include "core/context.h"

namespace veltrane {

// Writes TABLE R1 into the ResultsFile from its start and closes it.
// REQUIRES: run.dropTable as the optimisation left it (rows 0..k), k the
// item count it started from, run.runTitle stamped, and the stage-0 item
// statistics (run.itemTable, run.currentCriticalR) for the codes. A page feed
// follows the legend unless Pages1234 is "1". A report that cannot be written
// ends the program after the "Error ... StatError1" message.
void writeTableR1(Context& ctx, int k);

}  // namespace veltrane
