// The six-stage driver and the life of the ResultsFile.
#pragma once

#include "core/context.h"

namespace veltrane {

// Runs one analysis after the intake: (Reliability mode) the optimisation,
// the stage loop 0..5, the six-stage tables unless Pages1234 is "1", and the
// rename of RDXTemp.txt to OptRel.txt / OptDis.txt. Returns the path the
// report ends under (the working name when the rename failed).
std::filesystem::path runSixStages(Context& ctx);

// The final name of the report for the current Optimize setting.
std::string finalResultsName(const OptionSettings& options);

// The monitor caption of a stage: "Scoring Slice " + numText(stage) + " of " + title + ...
std::string stageCaption(int stage, const std::string& runTitle);

}  // namespace veltrane
