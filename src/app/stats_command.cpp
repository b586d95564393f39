#include "app/stats_command.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/options_file.h"
#include "core/app_folder.h"
#include "core/quiet_ui.h"
#include "core/text.h"
#include "input/roster.h"
#include "report/exports.h"
#include "report/psychometric_tables.h"
#include "run/stats_input.h"

namespace veltrane {

std::string findAnswerFiles(const AppFolder& folder, const std::vector<std::string>& names,
                            std::vector<std::filesystem::path>& files) {
  std::error_code ec;
  for (const auto& name : names) {
    if (std::filesystem::exists(name, ec)) {
      files.emplace_back(name);
      continue;
    }
    const auto found = findNoCase(folder.answers(), name);
    if (found.empty()) return "no answer file '" + name + "' (nor in " + folder.answers().string() + ")";
    files.push_back(found);
  }
  return {};
}

OptionSettings folderOptionSettings(const AppFolder& folder, std::ostream& err) {
  QuietUi ui(&err);  // the options reader's messages go to err
  OptionSettings options = defaultOptionSettings();
  std::error_code ec;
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
  bool rasch = false;
  std::vector<double> cuts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--folder") {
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
      formats = *parsed;
    } else if (a == "--rasch") {
      rasch = true;
    } else if (a == "--cut") {
      if (!hasValue) return usage("--cut needs a percent (0 to 100)");
      const std::string text = trim(args[++i]);
      double percent = 0;
      std::size_t used = 0;
      try {
        percent = std::stod(text, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (text.empty() || used != text.size() || !std::isfinite(percent))
        return usage("--cut: '" + text + "' is not a percent");
      if (percent < 0 || percent > 100) return usage("--cut: " + text + " is outside 0 to 100");
      cuts.push_back(percent);
    } else if (startsWith(a, "--")) {
      return usage("unknown option '" + a + "'");
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) return usage("stats needs at least one answer file");
  std::error_code ec;
  if (!std::filesystem::is_directory(folderPath, ec)) return usage("no folder '" + folderPath.string() + "'");
  const AppFolder folder(std::filesystem::absolute(folderPath, ec));

  std::vector<std::filesystem::path> files;
  if (const std::string missing = findAnswerFiles(folder, names, files); !missing.empty()) return usage(missing);
  const OptionSettings options = folderOptionSettings(folder, err);

  const std::filesystem::path target = outPath.empty() ? folder.results() : outPath;
  std::filesystem::create_directories(target, ec);
  if (ec) {
    err << "veltrane: cannot create " << target.string() << ": " << ec.message() << "\n";
    return 1;
  }
  try {
    std::optional<Roster> roster;
    ExportExtras extras;
    if (formats & kExportGrades) {
      const std::filesystem::path path = rosterPath(folder.root(), rosterFile);
      roster = readRosterFor(folder.root(), rosterFile);
      extras.roster = roster ? &*roster : nullptr;
      extras.rosterName = path.filename().string();
    }
    const std::string reportName = files.front().stem().string();
    ItemAnalysisInput input = readStatsInput(files, options);
    std::optional<Psychometrics> psychometrics;
    if (rasch || !cuts.empty()) {
      if (input.scoringMode == ScoringMode::KnowledgeAndJudgment) {
        err << "veltrane: " << (rasch ? "Rasch measures are" : "decision consistency is")
            << " not offered under knowledge-and-judgment scoring (they need right/wrong answers)\n";
        return 1;
      }
      PsychometricsRequest request;
      request.rasch = rasch;
      // The cuts of the grade key (its lowest grade starts at 0: no cut) and --cut.
      if (input.gradeKey)
        for (const auto& entry : input.gradeKey->entries)
          if (entry.cutOff > 0) request.cuts.push_back(entry.cutOff);
      request.cuts.insert(request.cuts.end(), cuts.begin(), cuts.end());
      std::sort(request.cuts.begin(), request.cuts.end(), std::greater<>());
      request.cuts.erase(std::unique(request.cuts.begin(), request.cuts.end()), request.cuts.end());
      psychometrics = analysePsychometrics(input, request);
      if (psychometrics->rasch && !psychometrics->rasch->ok()) {
        err << "veltrane: " << psychometrics->rasch->problem << "; nothing was written\n";
        return 1;
      }
    }
    ItemAnalysis analysis = analyseItems(std::move(input));
    analysis.psychometrics = std::move(psychometrics);
    applyDifFlags(analysis);
    extras.testTitle = reportName;
    const ExportOutcome outcome = writeExports(analysis, formats, target, reportName, extras);
    for (const auto& path : outcome.written) out << path.string() << "\n";
    for (const auto& note : outcome.notes) err << "veltrane: grades: " << note << "\n";
    for (const auto& e : outcome.errors) err << "veltrane: " << e << "\n";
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
