/*
 * Runs the stats command and supplies the answer-file search and option reading it shares with the
 * slips command. statsCommand parses the arguments, validates the folder and the files, creates
 * the output folder, and reads the roster only as far as grade files or DIF need it. It computes
 * the optional psychometrics from the input before analyseItems consumes that input, then writes
 * the exports. Written paths go to `out`; the DIF, bank and grades notes and any errors go to
 * `err`, after the writing.
 */
#include "app/stats_command.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/options_file.h"
#include "bank/bank.h"
#include "core/app_folder.h"
#include "core/quiet_ui.h"
#include "core/text.h"
#include "input/roster.h"
#include "report/exports.h"
#include "report/psychometric_tables.h"
#include "run/bank_history_lookup.h"
#include "run/psychometrics_options.h"
#include "run/stats_input.h"

namespace veltrane {

std::string findAnswerFiles(const AppFolder& folder, const std::vector<std::string>& names,
                            std::vector<std::filesystem::path>& files) {
  std::error_code ec;
  for (const auto& name : names) {
    // A name is first tried as a path from the current folder; the error_code keeps a failed check
    // from throwing, and the name then falls through to the ANSWERS search.
    if (std::filesystem::exists(name, ec)) {
      files.emplace_back(name);
      continue;
    }
    const auto found = findNoCase(folder.answers(), name);
    // Returns at the first missing name; `files` keeps the paths found before it.
    if (found.empty()) return "no answer file '" + name + "' (nor in " + folder.answers().string() + ")";
    files.push_back(found);
  }
  return {};
}

OptionSettings folderOptionSettings(const AppFolder& folder, std::ostream& err) {
  QuietUi ui(&err);  // the options reader's messages go to err
  OptionSettings options = defaultOptionSettings();
  std::error_code ec;
  // Without the file, or if loading changes nothing, the defaults stand.
  if (std::filesystem::exists(folder.root() / "PXOpt.INI", ec)) loadOptionSettings(folder, options, ui);
  return options;
}

int statsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto usage = [&](const std::string& what) {
    err << "veltrane: " << what << "\n" << "Try 'veltrane --help'.\n";
    return 2;
  };
  std::filesystem::path folderPath = std::filesystem::current_path();
  std::filesystem::path outPath;
  unsigned formats = kExportAll;
  std::optional<std::filesystem::path> rosterFile;
  std::vector<std::string> names;
  PsychometricsOptions psychometricsOptions;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    std::string optionError;
    // The psychometrics options get the first look at every argument; only No lets it fall through
    // to the options below, and Error is a usage error.
    if (const OptionTaken taken = takePsychometricsOption(args, i, psychometricsOptions, optionError);
        taken != OptionTaken::No) {
      if (taken == OptionTaken::Error) return usage(optionError);
    } else if (a == "--folder") {
      if (!hasValue) return usage("--folder needs a folder");
      folderPath = args[++i];
    } else if (a == "--out") {
      if (!hasValue) return usage("--out needs a folder");
      outPath = args[++i];
    } else if (a == "--roster") {
      if (!hasValue) return usage("--roster needs a roster file");
      rosterFile = args[++i];
    } else if (a == "--export") {
      if (!hasValue) return usage("--export needs formats (csv, xlsx, json, html, grades or all)");
      std::string error;
      const auto parsed = parseExportFormats(args[++i], error);
      if (!parsed) return usage("--export: " + error);
      // An --export replaces the default of all formats; a later one replaces an earlier one.
      formats = *parsed;
    } else if (startsWith(a, "--")) {
      return usage("unknown option '" + a + "'");
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) return usage("stats needs at least one answer file");
  // Checked once all arguments are read, so combinations of psychometrics options are judged
  // together.
  if (const std::string problem = psychometricsUsageProblem(psychometricsOptions); !problem.empty()) return usage(problem);
  std::error_code ec;
  if (!std::filesystem::is_directory(folderPath, ec)) return usage("no folder '" + folderPath.string() + "'");
  const AppFolder folder(std::filesystem::absolute(folderPath, ec));

  std::vector<std::filesystem::path> files;
  if (const std::string missing = findAnswerFiles(folder, names, files); !missing.empty()) return usage(missing);
  const OptionSettings options = folderOptionSettings(folder, err);

  const std::filesystem::path target = outPath.empty() ? folder.results() : outPath;
  // An existing folder is not an error; the failure check comes before any input is read.
  std::filesystem::create_directories(target, ec);
  if (ec) {
    err << "veltrane: cannot create " << target.string() << ": " << ec.message() << "\n";
    return 1;
  }
  try {
    std::optional<Roster> roster;
    std::optional<RosterLookup> difRoster;  // without grade files, DIF needs only its column by ID
    ExportExtras extras;
    const std::filesystem::path path = rosterPath(folder.root(), rosterFile);
    // Grade files need the whole roster, and the DIF lookup is then taken from that same roster;
    // without grade files only the DIF column is read, and with neither no roster is read at all.
    if (formats & kExportGrades) {
      roster = readRosterFor(folder.root(), rosterFile);
      extras.roster = roster ? &*roster : nullptr;
      extras.rosterName = path.filename().string();
      if (roster && psychometricsOptions.dif) difRoster = rosterLookup(*roster, {psychometricsOptions.dif->column});
    } else if (psychometricsOptions.dif) {
      difRoster = readRosterLookupFor(folder.root(), rosterFile, {psychometricsOptions.dif->column});
    }
    const std::string reportName = files.front().stem().string();
    ItemAnalysisInput input = readStatsInput(files, options);
    std::optional<Psychometrics> psychometrics;
    std::vector<std::string> notes;
    if (psychometricsOptions.any()) {
      std::string problem;
      // Computed from the input before analyseItems takes it by move below; a failure stops the
      // run before any file is written.
      psychometrics = computePsychometrics(psychometricsOptions, input, difRoster ? &*difRoster : nullptr, path.string(),
                                           problem, notes);
      if (!psychometrics) {
        err << "veltrane: " << problem << "; nothing was written\n";
        return 1;
      }
    }
    ItemAnalysis analysis = analyseItems(std::move(input));
    analysis.psychometrics = std::move(psychometrics);
    // Runs after the psychometrics are attached to the analysis.
    applyDifFlags(analysis);
    extras.testTitle = reportName;
    extras.gradesName = reportName;
    std::string bankNote;
    if (formats & kExportHtml) {
      // The bank history is looked up only for the HTML export, from bank.sqlite in the folder
      // root; its note is printed after the writing.
      extras.bankHistory =
          bankHistoryOf(folder.root() / "bank.sqlite", reportName, static_cast<int>(analysis.items.size()), bankNote);
      extras.failingRit = bank::kFailingRit;
    }
    const ExportOutcome outcome = writeExports(analysis, formats, target, reportName, extras);
    for (const auto& note : notes) err << "veltrane: dif: " << note << "\n";
    if (!bankNote.empty()) err << "veltrane: bank: " << bankNote << "\n";
    for (const auto& written : outcome.written) out << written.string() << "\n";
    for (const auto& note : outcome.notes) err << "veltrane: grades: " << note << "\n";
    for (const auto& e : outcome.errors) err << "veltrane: " << e << "\n";
    // Nonzero when outcome.ok() is false, though every file that was written has already been
    // printed.
    return outcome.ok() ? 0 : 1;
  } catch (const StatsInputError& e) {
    err << "veltrane: " << e.what() << "\n";
    return 1;
  } catch (const RosterError& e) {
    err << "veltrane: " << e.text << "\n";
    return 1;
  }
}

}  // namespace veltrane
