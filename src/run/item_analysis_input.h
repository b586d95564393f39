// The one place that turns what a Process run found into the input of the
// item analysis.
#pragma once

#include "analysis/item_analysis.h"
#include "analysis/run_results.h"

namespace veltrane {

// The stage-0 item analysis input of a Process run's results: students in
// answer-file order with their version, the version keys and stage-0 mask as
// key preparation made them, the options' mastery percent and grade key,
// critical r for N, the masks of stages 1..5 (from TABLE R1's rows in
// Reliability mode, from the stage-0 letters in Discrimination mode) and
// TABLE R1's rows.
ItemAnalysisInput itemAnalysisInputFrom(const RunResults& results);

}  // namespace veltrane
