#include "run/process_export.h"

#include "run/item_analysis_input.h"

namespace veltrane {

ExportOutcome exportProcessRun(unsigned formats, const ProcessOutcome& run) {
  const std::filesystem::path folder = run.report.parent_path();
  const std::string name = run.results.options.reliabilityMode() ? "OptRel" : "OptDis";
  ExportOutcome outcome;
  // Stale files of other formats go first; files of the chosen formats are
  // replaced by their rename.
  outcome.errors = removeExports(folder, name, formats);
  if (formats == 0) return outcome;
  ExportOutcome written = writeExports(analyseItems(itemAnalysisInputFrom(run.results)), formats, folder, name);
  outcome.written = std::move(written.written);
  for (auto& e : written.errors) outcome.errors.push_back(std::move(e));
  return outcome;
}

}  // namespace veltrane
