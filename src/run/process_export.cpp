#include "run/process_export.h"

#include "input/topics_file.h"
#include "run/item_analysis_input.h"

namespace veltrane {

ExportOutcome exportProcessRun(unsigned formats, const ProcessOutcome& run, ExportExtras extras,
                               const std::filesystem::path& topicsOf) {
  const std::filesystem::path folder = run.report.parent_path();
  const std::string name = run.results.options.reliabilityMode() ? "OptRel" : "OptDis";
  ExportOutcome outcome;
  // Stale files of other formats go first; files of the chosen formats are
  // replaced by their rename.
  outcome.errors = removeExports(folder, name, formats);
  if (formats == 0) return outcome;
  if (extras.testTitle.empty()) extras.testTitle = std::filesystem::path(run.selectAfter).stem().string();
  ItemAnalysisInput input = itemAnalysisInputFrom(run.results);
  if (!topicsOf.empty()) {
    try {
      input.topics = readTopicsFor(topicsOf, input.itemCount);
    } catch (const TopicsFileError& e) {
      outcome.errors.push_back(e.text);
    }
  }
  ExportOutcome written = writeExports(analyseItems(std::move(input)), formats, folder, name, extras);
  outcome.written = std::move(written.written);
  outcome.notes = std::move(written.notes);
  for (auto& e : written.errors) outcome.errors.push_back(std::move(e));
  return outcome;
}

}  // namespace veltrane
