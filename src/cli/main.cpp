// The `veltrane` executable: the desktop program, `veltrane process` to run
// the Process command headless, or `veltrane stats` for the item analysis.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/options_file.h"
#include "import_command.h"
#include "core/context.h"
#include "core/program_end.h"
#include "core/text.h"
#include "core/restart_argument.h"
#include "input/roster.h"
#include "report/exports.h"
#include "run/process.h"
#include "run/process_export.h"
#include "app/bank_command.h"
#include "app/regrade_command.h"
#include "app/slips_command.h"
#include "app/stats_command.h"
#include "veltrane_version.h"

namespace {

using namespace veltrane;

// The exit statuses the commands handled here return: 0 report or files written, 1 bad input, 2
// usage. A program started by startProgram replaces this process and sets its own status.
constexpr int kExitReport = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// Looked up by startProgram, first beside this executable and then under kLibexecFolder.
constexpr const char* kDesktopProgram = "veltrane-desktop";
// Paper in and out runs in a program of its own, so that the headless
// commands load no image, PDF or GUI library. Each subcommand here is
// handed to it with its arguments; its exit status is ours.
constexpr const char* kPaperProgram = "veltrane-paper";
// A first argument equal to one of these hands the whole original argv to the paper program.
// `slips` goes there too, but only when slipsWantPdf says a PDF is asked for.
constexpr const char* kPaperCommands[] = {"sheet", "scan", "assemble"};
// startProgram reaches it as <folder of this executable>/../<this>/<program>.
constexpr const char* kLibexecFolder = VELTRANE_LIBEXEC_FOLDER;  // relative to the install prefix

// Printed to stdout only by --help or -h as the first argument. Usage errors print a short pointer
// to it instead.
const char* const kUsage =
    "usage: veltrane [--folder DIR | --menu]\n"
    "       veltrane process [--folder DIR] [--reference NAME.IAI] [--set KEY=VALUE ...] [--export FORMATS]\n"
    "                        [--key FILE] [--roster FILE] [MEASURES] NAME.ANS ...\n"
    "       veltrane stats [--folder DIR] [--export FORMATS] [--out DIR] [--roster FILE] [MEASURES] FILE ...\n"
    "       veltrane regrade [--folder DIR] NAME.ANS [--accept Q=LETTERS] [--credit Q] [--drop Q] [--key Q=LETTER]\n"
    "                        [--reason TEXT] [--clear Q|all] [--list]\n"
    "       veltrane import [--folder DIR] [--format NAME] [--key FILE] [--force] FILE ...\n"
    "       veltrane slips [--folder DIR] [--roster FILE] [--wrong-only] [--paper a4|letter] [--per-page 1|2|4]\n"
    "                      [--out FILE.pdf] [--html DIR] NAME.ANS ...\n"
    "       veltrane sheet [--folder DIR] [--questions N] [--choices K] [--id-digits D] [--versions LETTERS]\n"
    "                      [--title TEXT] [--paper a4|letter] [--out FILE.pdf] [--layout FILE.json]\n"
    "       veltrane scan [--folder DIR] [--name NAME] [--key FILE] [--review FILE.csv] [--readings FILE.csv]\n"
    "                     [--template FILE.json [--id-label NAME]] [--blank FILE] [--force] SCAN ...\n"
    "       veltrane bank [--folder DIR] [--bank FILE|postgresql://...] record [--date YYYY-MM-DD] [--section TEXT]\n"
    "                     [--rasch] [--reference NAME.IAI] NAME.ANS ...\n"
    "       veltrane bank ... list [--search TEXT] [--topic T] [--limit N] [--format text|csv]\n"
    "       veltrane bank ... history TEST|QUESTION [--export csv|json] [--out DIR]\n"
    "       veltrane bank ... import FILE ...   (Moodle XML, GIFT, Aiken, QTI 1.2 .zip or folder)\n"
    "       veltrane bank ... export --format gift|moodle-xml [--out FILE] [--search TEXT] [--topic T]\n"
    "       veltrane bank ... backup FILE\n"
    "       veltrane assemble [--folder DIR] [--bank FILE|postgresql://...] --title TEXT\n"
    "                         (--questions ID,ID,... | --rules FILE.json) [--versions A,B,C,D] [--seed N]\n"
    "                         [--name NAME] [--paper a4|letter] [--instructions TEXT] [--id-digits D]\n"
    "       veltrane --help | --version\n"
    "\n"
    "Without a subcommand the desktop program opens in DIR (default: the current folder).\n"
    "--menu (the Exec line of the application-menu entry) opens the folder used last instead,\n"
    "or ~/Veltrane on the first start, made with the practice files of test 206.\n"
    "process scores the answer files DIR/ANSWERS/NAME.ANS with the options of DIR/PXOpt.INI,\n"
    "changed by each --set (keys and values as in PXOpt.INI, e.g. --set Optimize=Discrimination),\n"
    "writes DIR/RESULTS/OptRel.txt or OptDis.txt and prints its path; --export also writes the item\n"
    "analysis beside it (FORMATS: a comma list of csv, xlsx, json, html, or all) and prints each file;\n"
    "grades writes the gradebook files (NAME-grades.csv, NAME-moodle.csv, NAME-canvas.csv, named after\n"
    "the first answer file and numbered NAME-grades-2.csv ... rather than replacing earlier ones) with\n"
    "the names of DIR/roster.csv (or --roster FILE).\n"
    "An export of another tool (a path instead of a name in ANSWERS) is imported into ANSWERS first.\n"
    "stats writes the item analysis of answer files of any size (paths, or names in DIR/ANSWERS) into\n"
    "--out (default DIR/RESULTS), named after the first file; FORMATS defaults to all.\n"
    "MEASURES (stats, and process with --export) add tables to the item analysis files:\n"
    "  --rasch                Rasch difficulties, fit and measures per raw score (R-rasch-items.csv,\n"
    "                         R-rasch-scores.csv with the conditional SEM)\n"
    "  --dif COLUMN[=REF,FOCAL]  Mantel-Haenszel DIF between the two groups of a roster column\n"
    "                         (R-dif.csv; flags dif_b, dif_c); --dif-no-correction: chi-square\n"
    "                         without the continuity correction\n"
    "  --cut PERCENT          decision consistency at this cut as well as the grade key's\n"
    "                         (R-consistency.csv); repeatable\n"
    "regrade records decisions on flawed questions of DIR/ANSWERS/NAME.ANS (accept another answer,\n"
    "give everyone the point, drop the question, change its key) in NAME_ANS.regrade.txt beside it,\n"
    "prints the decisions in force; process and stats apply them.  Options may repeat.\n"
    "import turns exports (zipgrade, moodle, canvas, omrchecker, formscanner, plain CSV/TSV; --format\n"
    "overrides the detection, --key gives a key kept apart) into DIR/ANSWERS/*.ANS and prints their\n"
    "names; --force replaces answer files of the same name.\n"
    "sheet writes a printable answer sheet (PDF, default DIR/RESULTS/sheet.pdf); scan reads scanned\n"
    "sheets (PDF, PNG, JPEG, TIFF, WebP, HEIC) into DIR/ANSWERS/NAME.ANS, or lists the marks to review;\n"
    "--template reads a form described by a template.json instead of our sheets.\n"
    "bank keeps every question's history in DIR/bank.sqlite (or --bank FILE, or a PostgreSQL server):\n"
    "record stores the item analysis of answer files (the same files twice count once), list finds\n"
    "questions, history shows n, p and r_it per administration (--export writes them), backup copies it.\n"
    "assemble prints a test from the bank in versions: DIR/PRINTOUT/NAME/ gets each version's booklet and\n"
    "answer sheet (PDF), index file (also in DIR/IAINDEX) and key (NAME-keys.txt, for scan --key); the\n"
    "questions are shuffled within their sections, reproducibly from --seed; the test is saved in the bank.\n"
    "Exit status: 0 report or files written, 1 bad input (import: nothing written), 2 usage error.\n";

// Always writes to std::cerr and always returns 2, so every caller can write `return
// usageError(...)`.
int usageError(const std::string& what) {
  std::cerr << "veltrane: " << what << "\n" << "Try 'veltrane --help'.\n";
  return kExitUsage;
}

// Steps run in a fixed order: parse every argument, check the combinations, read the roster,
// import export files, create RESULTS, load and override the options, score, then export. Each
// step that can fail returns before any later one writes anything. Returns 0 only when the report
// was made and every export succeeded.
int runProcess(const std::vector<std::string>& args) {
  // The last --folder given wins.
  std::filesystem::path folderPath = std::filesystem::current_path();
  std::string reference;
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<std::string> files;
  unsigned exportFormats = 0;
  std::optional<std::string> keyFile;
  std::optional<std::filesystem::path> rosterFile;
  PsychometricsOptions psychometrics;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns the argument after the option and advances `i` past it, or nullptr when the option
    // is the last argument.
    auto needValue = [&](const char* option) -> const std::string* {
      if (i + 1 >= args.size()) return nullptr;
      (void)option;
      return &args[++i];
    };
    std::string optionError;
    // The measure options are offered first. No falls through to the options below, Error stops
    // with a usage error, and any other result means the option was taken.
    if (const OptionTaken taken = takePsychometricsOption(args, i, psychometrics, optionError);
        taken != OptionTaken::No) {
      if (taken == OptionTaken::Error) return usageError(optionError);
    } else if (a == "--folder") {
      const std::string* v = needValue("--folder");
      if (!v) return usageError("--folder needs a folder");
      folderPath = *v;
    } else if (a == "--reference") {
      const std::string* v = needValue("--reference");
      if (!v) return usageError("--reference needs an index file name");
      reference = *v;
    } else if (a == "--key") {
      const std::string* v = needValue("--key");
      if (!v) return usageError("--key needs a key file");
      keyFile = *v;
    } else if (a == "--roster") {
      const std::string* v = needValue("--roster");
      if (!v) return usageError("--roster needs a roster file");
      rosterFile = *v;
    } else if (a == "--set") {
      const std::string* v = needValue("--set");
      if (!v) return usageError("--set needs KEY=VALUE");
      auto eq = v->find('=');
      // The key is split at the first '=', so "A=b=c" gives key "A" and value "b=c". "=x" is
      // refused, while "Optimize=" is kept with an empty value.
      if (eq == std::string::npos || eq == 0) return usageError("--set needs KEY=VALUE, got '" + *v + "'");
      sets.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    } else if (a == "--export") {
      const std::string* v = needValue("--export");
      if (!v) return usageError("--export needs formats (csv, xlsx, json, html, grades or all)");
      std::string error;
      const auto formats = parseExportFormats(*v, error);
      if (!formats) return usageError("--export: " + error);
      // Repeated --export options accumulate: "--export csv --export json" asks for both.
      exportFormats |= *formats;
    } else if (startsWith(a, "--")) {
      return usageError("unknown option '" + a + "'");
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return usageError("process needs at least one answer file");
  if (const std::string problem = psychometricsUsageProblem(psychometrics); !problem.empty()) return usageError(problem);
  // The tables are written with the item analysis files, in each format asked for.
  if (psychometrics.any() && (exportFormats & kExportAll) == 0)
    return usageError("--rasch, --dif and --cut need --export with csv, xlsx, json or html");

  std::error_code ec;
  // A missing folder, or one that cannot be checked, is a usage error (2) rather than bad input.
  if (!std::filesystem::is_directory(folderPath, ec)) return usageError("no folder '" + folderPath.string() + "'");
  // Made absolute so that the folder's paths do not depend on the current directory.
  AppFolder folder(std::filesystem::absolute(folderPath, ec));
  // The grade files' roster is read first: a bad one stops before anything is written.
  std::optional<Roster> roster;
  ExportExtras extras;
  // Computed even when no roster is read, because its text is handed to exportProcessRun in every
  // case.
  const std::filesystem::path path = rosterPath(folder.root(), rosterFile);
  // The roster is read only for gradebook files or DIF. A RosterError stops with 1 before the
  // import below can write into ANSWERS.
  if ((exportFormats & kExportGrades) || psychometrics.dif) {
    try {
      roster = readRosterFor(folder.root(), rosterFile);
    } catch (const RosterError& e) {
      std::cerr << "veltrane: " << e.text << "\n";
      return kExitBadInput;
    }
    // readRosterFor may give no roster without throwing; exports then see a null roster with the
    // file name still set.
    extras.roster = roster ? &*roster : nullptr;
    extras.rosterName = path.filename().string();
  }
  // The import rewrites `files`, replacing export paths with the answer-file names they gave. It
  // must therefore come before processCommand and before files.front() names the exports.
  if (auto status = importProcessInputs(folder, files, keyFile, std::cerr)) return *status;
  // This overload resets `ec` on success, so an error left over from the calls above does not
  // count here.
  std::filesystem::create_directories(folder.results(), ec);
  if (ec) {
    std::cerr << "veltrane: cannot create " << folder.results().string() << ": " << ec.message() << "\n";
    return kExitBadInput;
  }

  ConsoleUi ui;
  OptionSettings options;
  // The --set values are applied after PXOpt.INI is loaded and in command-line order, so they
  // override the file and a later --set of the same key wins.
  loadOptionSettings(folder, options, ui);
  for (const auto& [key, value] : sets)
    if (!storeOptionValue(key, value, options)) return usageError("--set: unknown key '" + key + "'");

  AnalysisRun run;
  Context ctx{run, options, folder, ui};
  bool resultsUnkept = false;
  try {
    ProcessOutcome outcome = processCommand(ctx, ProcessRequest{files, reference}, resultsUnkept);
    // The report path is printed only for a run that took place; otherwise the status is 1.
    if (!outcome.ran) return kExitBadInput;
    std::cout << outcome.report.string() << "\n";
    // A failed export is reported; the report stands.
    const ExportOutcome exported =
        exportProcessRun(exportFormats, outcome, extras, findNoCase(folder.answers(), files.front()), psychometrics,
                         path.string());
    for (const auto& written : exported.written) std::cout << written.string() << "\n";
    for (const auto& note : exported.notes) std::cerr << "veltrane: " << note << "\n";
    for (const auto& error : exported.errors) std::cerr << "veltrane: export: " << error << "\n";
    // A report with a failed export still prints its path but exits with 1.
    return exported.ok() ? kExitReport : kExitBadInput;
  } catch (const ProgramEnd& end) {
    // A ProgramEnd with code 0 still means no report was made, so it becomes 1. Any other code is
    // passed on as it is.
    return end.code == 0 ? kExitBadInput : end.code;
  }
}

// The window and paper in/out live in executables of their own: beside this
// one in a build tree, in lib/veltrane/ of the installed layout. The program
// replaces this process, so the exit status and the terminal are its own.
// `argv` is passed on as it is, with argv[0] set to the program's path.
int startProgram(const char* name, const char* what, char** argv) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The real path of this executable, read through the Linux /proc link. When it cannot be read,
  // neither place to look is known.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::cerr << "veltrane: cannot find the " << what << " program: " << ec.message() << "\n";
    return kExitBadInput;
  }
  const fs::path here = self.parent_path();
  // Tried in order: the same folder (build tree), then the libexec folder of the installed layout.
  // The first executable candidate is used.
  for (const fs::path& candidate : {here / name, here / ".." / kLibexecFolder / name}) {
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    std::string program = candidate.lexically_normal().string();
    // `program` must outlive execv, since argv[0] now points into it.
    argv[0] = program.data();
    ::execv(program.c_str(), argv);
    // execv returns only when it failed, with errno set.
    std::cerr << "veltrane: cannot start " << program << ": " << std::strerror(errno) << "\n";
    return kExitBadInput;
  }
  std::cerr << "veltrane: the " << what << " program " << name << " is not installed (looked in " << here.string()
            << " and " << (here / ".." / kLibexecFolder).lexically_normal().string()
            << "); the headless commands work without it.\n";
  // Reached when neither candidate exists or is executable.
  return kExitBadInput;
}

// `stats` takes other tools' exports as `process` does: each FILE that is an
// export is imported into DIR/ANSWERS first and replaced by the answer files it
// gave. Arguments it cannot read are left for statsCommand to refuse.
std::optional<int> importStatsInputs(std::vector<std::string>& args) {
  // Only the --folder value matters here; it names the folder whose ANSWERS receives the imports.
  std::filesystem::path folderPath = std::filesystem::current_path();
  // Indexes into `args` of the arguments that may be exports, in their original order.
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The value of each of these options is skipped so that it is not taken as a file. A missing
    // value leaves `args` untouched for statsCommand to report.
    if (args[i] == "--folder" || args[i] == "--export" || args[i] == "--out" || args[i] == "--roster" ||
        args[i] == "--cut" || args[i] == "--dif") {
      if (i + 1 >= args.size()) return std::nullopt;
      if (args[i] == "--folder") folderPath = args[i + 1];
      ++i;
    } else if (args[i] == "--rasch" || args[i] == "--dif-no-correction") {
      continue;
    } else if (startsWith(args[i], "--")) {
      return std::nullopt;
    } else if (std::error_code fileEc;
               endsWith(toUpper(args[i]), ".ANS") && std::filesystem::is_regular_file(args[i], fileEc)) {
      // An answer file given by its path: stats reads it where it lies.
    } else {
      // Everything else, whether a name in ANSWERS, an export path, or a .ANS path that is no
      // regular file, is left for importProcessInputs to resolve.
      positions.push_back(i);
    }
  }
  std::error_code ec;
  // With no candidates, or no usable folder, nothing is imported and the arguments stay as given.
  if (positions.empty() || !std::filesystem::is_directory(folderPath, ec)) return std::nullopt;
  const AppFolder folder(std::filesystem::absolute(folderPath, ec));
  std::vector<std::string> files;
  for (std::size_t at : positions) files.push_back(args[at]);
  // A status of 1 or 2 from the import ends `stats` before statsCommand runs.
  if (auto status = importProcessInputs(folder, files, std::nullopt, std::cerr)) return status;
  // One export may give several answer files (one per version).
  std::vector<std::string> rebuilt;
  // The arguments that were not candidates keep their order, and the resolved files go at the end.
  // For example, ["206A.ANS", "--out", "R", "zg.csv"] becomes ["206A.ANS", "--out", "R", <answer
  // names from zg.csv>].
  for (std::size_t i = 0; i < args.size(); ++i)
    if (std::find(positions.begin(), positions.end(), i) == positions.end()) rebuilt.push_back(args[i]);
  rebuilt.insert(rebuilt.end(), files.begin(), files.end());
  args = std::move(rebuilt);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped; subcommands see only what follows theirs.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help and version are recognised only as the first argument.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return kExitReport;
  }
  if (!args.empty() && args[0] == "--version") {
    std::cout << "veltrane " << VELTRANE_VERSION << "\n";
    return kExitReport;
  }
  for (const char* command : kPaperCommands)
    if (!args.empty() && args[0] == command) return startProgram(kPaperProgram, "paper", argv);
  if (!args.empty() && args[0] == "import") {
    try {
      // Each subcommand receives the arguments after its name. A std::exception escaping it is
      // reported and gives 1.
      return runImportCommand(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
    } catch (const std::exception& e) {
      std::cerr << "veltrane import: " << e.what() << "\n";
      return kExitBadInput;
    }
  }
  if (!args.empty() && args[0] == "process") {
    try {
      return runProcess(std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const std::exception& e) {
      std::cerr << "veltrane: " << e.what() << "\n";
      return kExitBadInput;
    }
  }
  if (!args.empty() && args[0] == "regrade") {
    try {
      return regradeCommand(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
    } catch (const std::exception& e) {
      std::cerr << "veltrane: " << e.what() << "\n";
      return kExitBadInput;
    }
  }
  if (!args.empty() && args[0] == "stats") {
    try {
      std::vector<std::string> statsArgs(args.begin() + 1, args.end());
      // importStatsInputs may rewrite statsArgs in place; a status from it ends the command before
      // statsCommand runs.
      if (auto status = importStatsInputs(statsArgs)) return *status;
      return statsCommand(statsArgs, std::cout, std::cerr);
    } catch (const std::exception& e) {
      std::cerr << "veltrane: " << e.what() << "\n";
      return kExitBadInput;
    }
  }
  if (!args.empty() && args[0] == "bank") {
    try {
      return bankCommand(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
    } catch (const std::exception& e) {
      std::cerr << "veltrane: " << e.what() << "\n";
      return kExitBadInput;
    }
  }
  if (!args.empty() && args[0] == "slips") {
    // The PDF is drawn by the paper program, which links Qt.
    if (slipsWantPdf(std::vector<std::string>(args.begin() + 1, args.end())))
      return startProgram(kPaperProgram, "paper", argv);
    try {
      return slipsCommand(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
    } catch (const std::exception& e) {
      std::cerr << "veltrane: " << e.what() << "\n";
      return kExitBadInput;
    }
  }
  // The desktop program.
  std::filesystem::path folder = std::filesystem::current_path();
  // Only options are checked here. A trailing --folder with no value is reported as an unknown
  // option, and --menu passes.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--folder" && i + 1 < args.size()) {
      folder = args[++i];
    } else if (startsWith(args[i], "--") && args[i] != "--menu") {
      return usageError("unknown option '" + args[i] + "'");
    }
    // Anything else is the restart argument or a file to bring into the
    // folder (the menu entry passes the files it was asked to open).
  }
  (void)folder;
  // The desktop program receives the original argv unchanged and reads the folder itself.
  return startProgram(kDesktopProgram, "desktop", argv);
}
