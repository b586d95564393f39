#include "app/bank_record.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "app/stats_command.h"
#include "bank/recorded_analysis.h"
#include "core/analysis_run.h"
#include "core/context.h"
#include "core/program_end.h"
#include "core/text.h"
#include "core/text_writer.h"
#include "core/ui.h"
#include "input/answer_files.h"
#include "input/index_merge.h"
#include "input/intake.h"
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

// The name an index file is looked up by, as Process does: the answer
// file's name up to its first dot.
std::string indexStem(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

// The merge's messages as the command's own lines; a question takes its
// default answer, so nothing waits for a reply.
class MergeUi : public WindowlessUi {
 public:
  explicit MergeUi(std::ostream& err) : err_(err) {}
  Answer message(const std::string& title, const std::string& text, Icon, Buttons, Answer defaultAnswer) override {
    std::string flat;
    for (char c : text) {
      if (c == '\r') continue;
      if (c == '\n') {
        if (!flat.empty() && flat.back() != ' ') flat += ' ';
        continue;
      }
      flat += c;
    }
    err_ << "veltrane: " << title << ": " << trimRight(flat) << "\n";
    return defaultAnswer;
  }
  using Ui::message;
  std::optional<std::string> input(const std::string&, const std::string&, const std::string& text) override {
    return text;
  }

 private:
  std::ostream& err_;
};

// The versions merged through their index files as Process merges them: one
// answer text per version, its students and key in the reference's question
// order and letters. nullopt when the merge stopped (its message is on `err`).
std::optional<std::vector<AnswerText>> mergeThroughIndexFiles(const std::vector<fs::path>& files,
                                                              const std::string& reference, const AppFolder& folder,
                                                              const OptionSettings& options, std::ostream& err) {
  AnalysisRun run;
  run.analysisKind = AnalysisKind::VersionsWithIndex;
  run.referenceName = reference.empty() ? files.front().filename().string() : reference;
  MergeUi ui(err);
  Context ctx{run, options, folder, ui};
  try {
    intakeVersionsWithIndex(ctx, files);
  } catch (const ProgramEnd&) {
    return std::nullopt;
  }
  // Lines 1.. hold the students version after version; each version's key
  // entry starts with its student count.
  std::vector<AnswerText> versions;
  std::size_t line = 1;
  for (std::size_t v = 1; v <= files.size(); ++v) {
    const std::string& entry = run.versionKeys.at(v);
    const auto count = static_cast<std::size_t>(std::stoi(entry.substr(0, 4)));
    std::string text = entry.substr(4) + "\n";
    const std::string& weight = run.answerLines.at(static_cast<std::size_t>(run.keyLineIndex) + 1);
    if (v == 1 && !weight.empty()) text += weight + "\n";
    for (std::size_t i = 0; i < count; ++i) text += run.answerLines.at(line + i) + "\n";
    line += count;
    versions.push_back({files[v - 1], std::move(text)});
  }
  return versions;
}

// Whether an index file prints its questions and their options in the
// source order, as the reference version of an assembled test does.
bool printsSourceOrder(const fs::path& indexFile) {
  std::vector<std::string> lines;
  if (!readTextLines(indexFile, lines)) return false;
  const IndexFileContent content = parseIndexLines(lines);
  for (std::size_t i = 0; i < content.itemLines.size(); ++i) {
    const std::string& item = content.itemLines[i];
    if (trim(mid(item, 5, 3)) != std::to_string(i + 1)) return false;
    const std::string codes = optionCodes(item);
    for (std::size_t k = 0; k < codes.size(); ++k)
      if (codes[k] != static_cast<char>('1' + k)) return false;
  }
  return !content.itemLines.empty();
}

// The test merged through index files is known by the reference's name
// without its version letter when every answer file is that name and one
// letter (SQ3A.IAI with SQ3A..SQ3D.ANS: "SQ3"; scan's Unit_5_A..Unit_5_D:
// "Unit_5"), else by the reference's name.
std::string versionedTestName(const std::vector<fs::path>& files, const std::string& reference) {
  std::string stem = indexStem(reference.empty() ? files.front().filename().string() : reference);
  std::string base = bank::withoutVersionLetter(stem);
  if (base.empty()) return stem;
  const std::string prefix = stem.substr(0, stem.size() - 1);  // the base and any '_' before the letter
  for (const fs::path& f : files) {
    const std::string s = indexStem(f.filename().string());
    if (s.size() != stem.size() || !equalsNoCase(s.substr(0, prefix.size()), prefix) ||
        !std::isalpha(static_cast<unsigned char>(s.back())))
      return stem;
  }
  return base;
}

}  // namespace

fs::path defaultBankFile(const AppFolder& folder) { return folder.root() / "bank.sqlite"; }

RecordedRun recordAnswerFiles(bank::Bank& b, const AppFolder& folder, const RecordRequest& request, std::ostream& err) {
  if (request.files.empty()) throw bank::BankError("no answer file to record");
  const std::vector<fs::path>& files = request.files;
  const std::string& reference = request.reference;
  // Versions with index files (every file's, as Process finds them) are
  // merged onto the reference's order; without any, each file is read as a
  // version of its own in printed order.
  std::string missingIndex;
  std::size_t indexed = 0;
  for (const fs::path& f : files) {
    if (!findNoCase(folder.iaindex(), companionName(f.filename().string(), "IAI")).empty()) ++indexed;
    else if (missingIndex.empty()) missingIndex = f.filename().string();
  }
  const bool merge = indexed > 0 || !reference.empty();
  if (merge && indexed < files.size())
    throw bank::BankError("no index file " + companionName(missingIndex, "IAI") + " for " + missingIndex + " in " +
                          folder.iaindex().string() +
                          " (versions are merged through the index files of all of them); nothing was recorded");
  // The content hash: every file's bytes, each after its length, so that
  // two files cut differently never hash alike. Merged versions are the same
  // class in whatever order the files are named.
  std::vector<std::string> chunks;
  std::string source;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || (!in.good() && !in.eof())) throw bank::BankError("cannot read " + f.string());
    chunks.push_back(std::to_string(bytes.size()) + ":" + bytes);
    source += (source.empty() ? "" : ", ") + f.filename().string();
  }
  if (merge) std::sort(chunks.begin(), chunks.end());
  std::string hashed;
  for (std::string& chunk : chunks) {
    hashed += chunk;
    std::string().swap(chunk);  // one copy of the bytes at a time
  }
  if (merge) {
    // The bank keeps a test's questions by position in the test's own order:
    // a reference printed in another order while a version in that order is
    // among the files would put the statistics on other questions.
    const std::string referenceFile =
        companionName(reference.empty() ? files.front().filename().string() : reference, "IAI");
    const fs::path referencePath = findNoCase(folder.iaindex(), referenceFile);
    if (!referencePath.empty() && !printsSourceOrder(referencePath)) {
      for (const fs::path& f : files) {
        const std::string own = companionName(f.filename().string(), "IAI");
        if (!printsSourceOrder(findNoCase(folder.iaindex(), own))) continue;
        throw bank::BankError(own + " prints the test in its own order and " + referenceFile + " does not; name " +
                              f.filename().string() + " first; nothing was recorded");
      }
    }
  }
  const OptionSettings options = folderOptionSettings(folder, err);
  ItemAnalysisInput input;
  std::string testName = files.front().stem().string();
  if (merge) {
    const auto versions = mergeThroughIndexFiles(files, reference, folder, options, err);
    if (!versions)
      throw bank::BankError("the versions could not be merged through their index files; nothing was recorded");
    input = readStatsInput(*versions, options, true);
    testName = versionedTestName(files, reference);
  } else {
    input = readStatsInput(files, options);
  }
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
  if (merge)
    run.text += " (" + std::to_string(files.size()) + (files.size() == 1 ? " version" : " versions") +
                " merged through their index files)";
  if (run.outcome.newQuestions) run.text += " (" + std::to_string(run.outcome.newQuestions) + " new to the bank)";
  if (run.outcome.newRevisions)
    run.text += ", " + std::to_string(run.outcome.newRevisions) + " new revisions for a changed key";
  run.text += ", in " + b.name();
  return run;
}

}  // namespace veltrane
