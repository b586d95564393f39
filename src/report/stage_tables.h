#pragma once

#include "core/context.h"

namespace veltrane {

// Appends the six-stage tables to the ResultsFile (opened for appending and
// closed here): with Pages1234 "All 4" pages 2 and 3 (TABLES R2a/R2b and R3,
// or D2a/D2b and D3), then page 4 (TABLE R4 or D4) for any value but "1";
// with "1" nothing is written. Reads the buffers the stages filled:
// stageSummaryLines, gradeLines, itemStageLines, stageStudentTable,
// emptyStageSeen, and runTitle. When the file cannot be opened the
// "Printout1 Open" message is shown and nothing is written.
void writeSixStageTables(Context& ctx);

}  // namespace veltrane
