#include "run/process_export.h"

#include "bank/bank.h"
#include "input/topics_file.h"
#include "report/psychometric_tables.h"
#include "run/bank_history_lookup.h"
#include "run/item_analysis_input.h"

namespace veltrane {

namespace {

// The psychometric tables' files, which only some runs write.
constexpr const char* kPsychometricSuffixes[] = {"-rasch-items.csv", "-rasch-scores.csv", "-dif.csv", "-consistency.csv"};

}  // namespace

ExportOutcome exportProcessRun(unsigned formats, const ProcessOutcome& run, ExportExtras extras,
                               const std::filesystem::path& topicsOf, const PsychometricsOptions& psychometrics,
                               const std::string& rosterShown) {
  const std::filesystem::path folder = run.report.parent_path();
  const std::string name = run.results.options.reliabilityMode() ? "OptRel" : "OptDis";
  ExportOutcome outcome;
  // Stale files of other formats go first; files of the chosen formats are
  // replaced by their rename.
  outcome.errors = removeExports(folder, name, formats);
  for (const char* suffix : kPsychometricSuffixes) {
    std::error_code ec;
    std::filesystem::remove(folder / (name + suffix), ec);
    if (ec) outcome.errors.push_back((folder / (name + suffix)).string() + ": " + ec.message());
  }
  if (formats == 0) return outcome;
  // Grade files carry the answer file's name, as `stats` names them, so the
  // next test's run does not take their names.
  const std::string answerStem = std::filesystem::path(run.selectAfter).stem().string();
  if (extras.testTitle.empty()) extras.testTitle = answerStem;
  if (extras.gradesName.empty()) extras.gradesName = answerStem;
  ItemAnalysisInput input = itemAnalysisInputFrom(run.results);
  if (!topicsOf.empty()) {
    try {
      input.topics = readTopicsFor(topicsOf, input.itemCount);
    } catch (const TopicsFileError& e) {
      outcome.errors.push_back(e.text);
    }
  }
  std::optional<Psychometrics> measures;
  if (psychometrics.any()) {
    std::string problem;
    measures = computePsychometrics(psychometrics, input, extras.roster, rosterShown, problem, outcome.notes);
    if (!measures) {
      // Nothing of this run is written rather than a set without the tables asked for.
      const auto left = removeExports(folder, name, 0);
      outcome.errors.insert(outcome.errors.end(), left.begin(), left.end());
      outcome.errors.push_back(problem + "; no item analysis file was written");
      outcome.notes.clear();
      return outcome;
    }
    for (auto& note : outcome.notes) note = "dif: " + note;
  }
  ItemAnalysis analysis = analyseItems(std::move(input));
  analysis.psychometrics = std::move(measures);
  applyDifFlags(analysis);
  if (formats & kExportHtml) {
    std::string note;
    extras.bankHistory = bankHistoryOf(folder.parent_path() / "bank.sqlite", answerStem,
                                       static_cast<int>(analysis.items.size()), note);
    extras.failingRit = bank::kFailingRit;
    if (!note.empty()) outcome.notes.push_back("bank: " + note);
  }
  ExportOutcome written = writeExports(analysis, formats, folder, name, extras);
  outcome.written = std::move(written.written);
  for (auto& note : written.notes) outcome.notes.push_back("grades: " + note);
  for (auto& e : written.errors) outcome.errors.push_back(std::move(e));
  return outcome;
}

}  // namespace veltrane
