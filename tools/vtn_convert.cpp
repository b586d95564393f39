// vtn_convert: the scanner-file converter. Started in the program folder
// with the single argument QWAbshl7, it turns every scanner file
// SCANNER/*.TXT into an answer file ANSWERS/<name>.ANS and starts Veltrane
// again with QWAbshl7.
//
// Scanner file: one record per sheet, one record per line (CR LF or LF),
// fields separated by commas, blanks around a field ignored, empty lines
// skipped:
//   KEY,999000111,B,E,A,...        the key sheet; 999001111 asks for
//                                  knowledge-and-judgment scoring
//   STUDENT,123456789,B,,A,...     one student's sheet; an empty field is
//                                  an omitted answer
// After kind and ID comes one field per question: one letter A-Z (either
// case) or nothing. Every record has as many fields as the first one; a file
// has exactly one KEY record, whose marks are all letters.
//
// Answer file written: the key line, the weight line "999000222 " with an
// "A" for every question, then one line per student in file order (ID
// left-aligned in columns 1-9, column 10 blank, marks from column 11, blanks
// kept to full length), all ending in CR LF.
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/conversion_log.h"
#include "core/app_folder.h"
#include "core/text.h"
#include "scanner_file.h"
#include "core/replace_file.h"
#include "core/restart_argument.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace veltrane;

constexpr const char* kUsage =
    "usage: vtn_convert [--folder DIR] [--no-restart] QWAbshl7\n"
    "Converts DIR/SCANNER/*.TXT (default DIR: the current folder) into DIR/ANSWERS/*.ANS,\n"
    "then starts veltrane QWAbshl7 in DIR unless --no-restart is given.\n"
    "Exit status: 0 every file converted, 1 a file or the restart failed, 2 usage error.\n";

using scanner::ConvertError;
using scanner::convertLines;

std::string readFile(const fs::path& path, const std::string& shownName) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConvertError{shownName + ": cannot open: " + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ConvertError{shownName + ": cannot read"};
  return text.str();
}

// Writes the answer file through a temporary file in the same folder and
// renames it over the target only when complete, so an existing answer file
// is either replaced whole or left alone. The temporary name does not match
// the answer-file pattern *.ANS* of the main window.
void writeAnswerFile(const fs::path& target, const std::vector<std::string>& lines) {
  const fs::path temp = target.parent_path() / ("~vtnconv-" + std::to_string(::getpid()) + ".tmp");
  std::string text;
  for (const auto& l : lines) text += l + kCrLf;
  const ReplaceOutcome outcome = replaceFile(target, text, temp);
  if (outcome.failed == ReplaceOutcome::Failed::Write)
    throw ConvertError{"ANSWERS/" + target.filename().string() + ": cannot write " + temp.string()};
  if (!outcome)
    throw ConvertError{"ANSWERS/" + target.filename().string() + ": cannot replace: " + outcome.error.message()};
}

// Converts every *.TXT (any case) of SCANNER in name order. Returns the
// number of files that failed; each failure is reported on stderr and in
// `log`, which the restarted window shows.
int convertFolder(const AppFolder& folder, ConversionLog& log) {
  std::error_code ec;
  std::vector<fs::path> inputs;
  for (fs::directory_iterator it(folder.scanner(), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && equalsNoCase(it->path().extension().string(), ".TXT")) inputs.push_back(it->path());
  if (ec) {
    std::cerr << "vtn_convert: cannot list SCANNER: " << ec.message() << "\n";
    log.failed.push_back("SCANNER: cannot list: " + ec.message());
    return 1;
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::cerr << "vtn_convert: no scanner files (*.TXT) in SCANNER\n";
    log.failed.push_back("SCANNER: no scanner files (*.TXT)");
  }

  fs::create_directories(folder.answers(), ec);
  int failures = 0;
  for (const auto& input : inputs) {
    std::string shownName = "SCANNER/" + input.filename().string();
    try {
      std::vector<std::string> lines = convertLines(readFile(input, shownName), shownName);
      std::string name = input.stem().string() + ".ANS";
      // An answer file of the same name in another case is the one replaced.
      fs::path target = findNoCase(folder.answers(), name);
      if (target.empty()) target = folder.answers() / name;
      writeAnswerFile(target, lines);
      const std::string done = shownName + " -> ANSWERS/" + target.filename().string() + " (" +
                               std::to_string(lines.size() - 2) + " students)";
      std::cout << done << "\n";
      log.converted.push_back(done);
    } catch (const ConvertError& e) {
      std::cerr << "vtn_convert: " << e.text << "\n";
      log.failed.push_back(e.text);
      ++failures;
    }
  }
  return failures;
}

bool isExecutable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The veltrane executable beside this program, else the first on PATH.
std::optional<fs::path> findVeltrane() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && isExecutable(self.parent_path() / "veltrane")) return self.parent_path() / "veltrane";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    auto colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && isExecutable(fs::path(dir) / "veltrane")) return fs::path(dir) / "veltrane";
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::nullopt;
}

// Starts veltrane QWAbshl7 in the current folder in a session of its own and
// does not wait for it.
bool restartVeltrane() {
  std::optional<fs::path> exe = findVeltrane();
  if (!exe) {
    std::cerr << "vtn_convert: cannot start veltrane: not found beside vtn_convert or on PATH\n";
    return false;
  }
  std::string program = exe->string();
  std::string argument = kRestartArgument;
  char* argv[] = {program.data(), argument.data(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "vtn_convert: cannot start " << program << ": " << std::strerror(rc) << "\n";
    return false;
  }
  return true;
}

int usageError(const std::string& what) {
  std::cerr << "vtn_convert: " << what << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<fs::path> folderPath;
  bool restart = true;
  bool sawArgument = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (args[i] == "--folder" && i + 1 < args.size()) {
      folderPath = args[++i];
    } else if (args[i] == "--no-restart") {
      restart = false;
    } else if (args[i] == kRestartArgument) {
      sawArgument = true;
    } else {
      return usageError("unknown argument '" + args[i] + "'");
    }
  }
  if (!sawArgument) return usageError(std::string("the argument ") + kRestartArgument + " is missing");

  // The program folder is the working directory; --folder moves there first
  // so that the restarted program opens in the same folder.
  std::error_code ec;
  if (folderPath) {
    fs::current_path(*folderPath, ec);
    if (ec) return usageError("cannot use folder '" + folderPath->string() + "': " + ec.message());
  }
  AppFolder folder(fs::current_path(ec));
  if (ec) {
    std::cerr << "vtn_convert: no working folder: " << ec.message() << "\n";
    return 1;
  }

  ConversionLog log;
  int failures = convertFolder(folder, log);
  if (!writeConversionLog(folder, log))
    std::cerr << "vtn_convert: cannot write " << conversionLogPath(folder).string() << "\n";
  // Veltrane ended when it started the converter: it comes back even when a
  // file failed, so that the user is not left without the program.
  bool restarted = !restart || restartVeltrane();
  return failures == 0 && restarted ? 0 : 1;
}
