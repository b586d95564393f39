#include "app/bank_record.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "app/stats_command.h"
#include "bank/recorded_analysis.h"
#include "core/text.h"
#include "run/psychometrics_options.h"
#include "run/stats_input.h"

namespace veltrane {

namespace fs = std::filesystem;

namespace {

std::string fileDate(const fs::path& file) {
  std::error_code ec;
  const auto written = fs::last_write_time(file, ec);
  if (ec) return localTimeText("%Y-%m-%d");
  const auto system = std::chrono::file_clock::to_sys(written);
  const std::time_t t = std::chrono::system_clock::to_time_t(system);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
  return buffer;
}

}  // namespace

fs::path defaultBankFile(const AppFolder& folder) { return folder.root() / "bank.sqlite"; }

RecordedRun recordAnswerFiles(bank::Bank& b, const AppFolder& folder, const RecordRequest& request, std::ostream& err) {
  if (request.files.empty()) throw bank::BankError("no answer file to record");
  // The content hash: every file's bytes, each after its length, so that
  // two files cut differently never hash alike.
  std::string hashed, source;
  for (const fs::path& f : request.files) {
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || (!in.good() && !in.eof())) throw bank::BankError("cannot read " + f.string());
    hashed += std::to_string(bytes.size()) + ":" + bytes;
    source += (source.empty() ? "" : ", ") + f.filename().string();
  }
  const OptionSettings options = folderOptionSettings(folder, err);
  ItemAnalysisInput input = readStatsInput(request.files, options);
  std::optional<Psychometrics> psychometrics;
  if (request.rasch) {
    PsychometricsOptions wanted;
    wanted.rasch = true;
    std::string problem;
    std::vector<std::string> notes;
    psychometrics = computePsychometrics(wanted, input, static_cast<const RosterLookup*>(nullptr), "", problem, notes);
    if (!psychometrics) err << "veltrane: the Rasch difficulties are not recorded: " << problem << "\n";
  }
  ItemAnalysis analysis = analyseItems(std::move(input));
  analysis.psychometrics = std::move(psychometrics);
  const std::string testName = request.files.front().stem().string();
  RecordedRun run;
  run.administration = bank::administrationFrom(analysis, testName,
                                                request.date.empty() ? fileDate(request.files.front()) : request.date,
                                                request.section, bank::sha256Hex(hashed), source);
  run.outcome = b.record(run.administration);
  const bank::AdministrationRecord& a = run.administration;
  if (!run.outcome.added) {
    run.text = source + " was recorded before (" + run.outcome.recordedAt + "); nothing was added to " + b.name();
    return run;
  }
  run.text = "recorded " + testName + " given " + a.date + (a.section.empty() ? std::string() : " to " + a.section) +
             ": " + std::to_string(a.students) + " students, " + std::to_string(a.items.size()) + " questions";
  if (run.outcome.newQuestions) run.text += " (" + std::to_string(run.outcome.newQuestions) + " new to the bank)";
  if (run.outcome.newRevisions)
    run.text += ", " + std::to_string(run.outcome.newRevisions) + " new revisions for a changed key";
  run.text += ", in " + b.name();
  return run;
}

}  // namespace veltrane
