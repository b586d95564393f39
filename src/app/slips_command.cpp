/*
 * Runs the slips command: parses the arguments, finds the answer files, reads the folder's options
 * and the roster, analyses the items with each student's responses kept, and builds one slip per
 * student. It then writes HTML pages, a PDF through the injected writer, or both. slipsWantPdf
 * applies the same PDF rule as slipsCommand, so a caller can tell from the arguments alone whether
 * a writer will be needed. The answer-file search and option reading are shared with the stats
 * command.
 */
#include "app/slips_command.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/stats_command.h"
#include "core/app_folder.h"
#include "core/text.h"
#include "input/roster.h"
#include "report/grade_files.h"
#include "report/slips.h"
#include "run/stats_input.h"

namespace veltrane {

bool slipsWantPdf(const std::vector<std::string>& args) {
  bool html = false, out = false;
  // Skipping the value after each value-taking option keeps a value from being read as an option:
  // in "--folder --html" the "--html" is a folder name and sets nothing.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--html") html = true;
    if (args[i] == "--out") out = true;
    // Skip the value of an option, which may look like anything.
    if (args[i] == "--folder" || args[i] == "--roster" || args[i] == "--html" || args[i] == "--out" ||
        args[i] == "--paper" || args[i] == "--per-page")
      ++i;
  }
  // "--html d" gives false, "--html d --out f.pdf" gives true, and no arguments give true.
  return !html || out;
}

std::string testTitleOf(const std::string& stem) {
  std::string title = stem;
  // Underscores become blanks and the ends are trimmed; a stem that trims to nothing, such as
  // "___", is used as it is.
  std::replace(title.begin(), title.end(), '_', ' ');
  const std::string trimmed = trimSpace(title);
  return trimmed.empty() ? stem : trimmed;
}

int slipsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const SlipPdfWriter& pdf) {
  auto usage = [&](const std::string& what) {
    err << "veltrane: " << what << "\n" << "Try 'veltrane --help'.\n";
    return 2;
  };
  std::filesystem::path folderPath = std::filesystem::current_path();
  std::optional<std::filesystem::path> rosterFile, htmlFolder, pdfFile;
  SlipOptions slipOptions;
  bool letter = false;
  int perPage = 1;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    // A later repeat of an option overrides the earlier one; each of these options consumes the
    // next argument.
    if (a == "--folder" || a == "--roster" || a == "--html" || a == "--out" || a == "--paper" || a == "--per-page") {
      if (!hasValue) return usage(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--per-page") {
        if (v != "1" && v != "2" && v != "4") return usage("--per-page: 1, 2 or 4, not '" + v + "'");
        // v is "1", "2" or "4" here, so subtracting '0' from its one character gives the number.
        perPage = v[0] - '0';
      } else if (a == "--folder") folderPath = v;
      else if (a == "--roster") rosterFile = v;
      else if (a == "--html") htmlFolder = v;
      else if (a == "--out") pdfFile = v;
      else if (equalsNoCase(v, "letter")) letter = true;
      else if (!equalsNoCase(v, "a4")) return usage("--paper: a4 or letter, not '" + v + "'");
    } else if (a == "--wrong-only") {
      slipOptions.wrongOnly = true;
    } else if (startsWith(a, "--")) {
      return usage("unknown option '" + a + "'");
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) return usage("slips needs at least one answer file");
  std::error_code ec;
  if (!std::filesystem::is_directory(folderPath, ec)) return usage("no folder '" + folderPath.string() + "'");
  const AppFolder folder(std::filesystem::absolute(folderPath, ec));
  // The same rule as slipsWantPdf, so the two always agree.
  const bool wantPdf = !htmlFolder || pdfFile;
  // Checked before any file is read, so a run that cannot write its PDF does no work.
  if (wantPdf && !pdf) {
    err << "veltrane: slips: this program writes the slips as HTML only; use --html DIR\n";
    return 1;
  }

  std::vector<std::filesystem::path> files;
  // Stops at the first name not found, with exit code 2.
  if (const std::string missing = findAnswerFiles(folder, names, files); !missing.empty()) return usage(missing);
  const OptionSettings options = folderOptionSettings(folder, err);
  try {
    const std::filesystem::path path = rosterPath(folder.root(), rosterFile);
    const std::optional<Roster> roster = readRosterFor(folder.root(), rosterFile);
    ItemAnalysisInput input = readStatsInput(files, options);
    // Set before analyseItems takes the input by move; afterwards the input is gone.
    input.keepResponses = true;
    const ItemAnalysis analysis = analyseItems(std::move(input));
    // Null when there is no roster; students missing from it are only reported and do not fail the
    // command.
    const Roster* r = roster ? &*roster : nullptr;
    const auto missing = missingFromRoster(analysis, r);
    if (!missing.empty()) {
      // Worded by count, as in "2 students not in ROSTER.CSV (slips carry the ID only): 17 42".
      err << "veltrane: slips: " << missing.size() << (missing.size() == 1 ? " student" : " students") << " not in "
          << path.filename().string() << " (slips carry the ID only):";
      for (const auto& id : missing) err << " " << id;
      err << "\n";
    }
    const std::string stem = files.front().stem().string();
    const std::string title = testTitleOf(stem);
    const std::vector<Slip> slips = buildSlips(analysis, r, slipOptions);
    bool failed = false;
    if (htmlFolder) {
      const SlipHtmlOutcome outcome = writeSlipsHtml(slips, title, *htmlFolder);
      for (const auto& p : outcome.written) out << p.string() << "\n";
      for (const auto& e : outcome.errors) err << "veltrane: " << e << "\n";
      // HTML errors mark the run failed, but the PDF below is still attempted.
      failed = !outcome.errors.empty();
    }
    if (wantPdf) {
      const std::filesystem::path file =
          pdfFile ? std::filesystem::absolute(*pdfFile, ec) : folder.results() / (stem + "-slips.pdf");
      // The writer returns "" on success, or the reason it could not write the file.
      if (const std::string problem = pdf({slips, title, letter, file, perPage}); !problem.empty()) {
        err << "veltrane: " << file.string() << ": " << problem << "\n";
        failed = true;
      } else {
        out << file.string() << "\n";
      }
    }
    return failed ? 1 : 0;
  } catch (const StatsInputError& e) {
    err << "veltrane: " << e.what() << "\n";
  } catch (const RosterError& e) {
    err << "veltrane: " << e.text << "\n";
  }
  // Reached only after a caught input or roster error.
  return 1;
}

}  // namespace veltrane
