// The six-stage driver and the one writer of the report file.
#pragma once

#include <filesystem>
#include <string>

#include "analysis/run_results.h"
#include "core/context.h"

namespace veltrane {

// Runs one analysis after the intake: (Reliability mode) the optimisation,
// then the stage loop 0..5, and returns what it found. Touches no file but
// the topic work files that page 1 of a Discrimination run keeps.
RunResults analyseStages(Context& ctx);

// Writes the report of `results`: page 1 (TABLE R1 or the profiles), then
// the six-stage tables unless Pages1234 is "1", into the working name
// RESULTS/RDXTemp.txt, which is then renamed to OptRel.txt / OptDis.txt.
// Returns the path the report ends under (the working name when the rename
// failed). A page 1 that cannot be written ends the program after the
// "Error ... StatError1" message; tables that cannot be added show
// "Printout1 Open" and the report keeps page 1.
std::filesystem::path writeReport(Context& ctx, const RunResults& results);

// Both, as the Process command runs them.
struct StagesOutcome {
  RunResults results;
  std::filesystem::path report;
};
StagesOutcome runSixStages(Context& ctx);

// The final name of the report for the current Optimize setting.
std::string finalResultsName(const OptionSettings& options);

// The monitor caption of a stage: "Scoring Slice " + numText(stage) + " of " + title + ...
std::string stageCaption(int stage, const std::string& runTitle);

// The run's title with the time and date it was scored.
std::string stampedTitle(const std::string& title, const TitleClock& clock);

}  // namespace veltrane
