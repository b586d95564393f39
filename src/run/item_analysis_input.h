// The one place that turns what a Process run leaves behind into the input
// of the item analysis. Every dependency on the run state and the pipeline's
// internals stays in this file.
#pragma once

#include "analysis/item_analysis.h"
#include "analysis/run_results.h"
#include "core/context.h"

namespace veltrane {

// The stage-0 item analysis input of the run that just ended in `ctx`
// (processCommand returned with ran = true): students in answer-file order
// with their version, the version keys and stage-0 mask as key preparation
// makes them, the options' mastery percent and grade key, critical r for N,
// the masks of stages 1..5 (from TABLE R1's rows in Reliability mode, from
// the stage-0 letters in Discrimination mode) and TABLE R1's rows, from
// `results`.
// Leaves ctx and its files untouched.
ItemAnalysisInput itemAnalysisInputFromRun(const Context& ctx, const RunResults& results);

}  // namespace veltrane
