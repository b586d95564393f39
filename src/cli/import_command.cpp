/*
 * Turns exports from other scoring tools into answer files in a folder's ANSWERS directory.
 * runImportCommand parses the import options and plans every file first. It refuses two plans
 * aiming at one file name and, without --force, files already present; then it writes each plan,
 * merges its roster and prints the written names. importProcessInputs lets another command take
 * exports directly: it keeps names already in ANSWERS, plans other regular files, skips identical
 * earlier imports, refuses differing ones and replaces the list with answer file names. Errors go
 * to err, with exit code 1 for bad input or 2 for usage.
 */
#include "import_command.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

#include "core/text.h"
#include "input/import_answer_file.h"
#include "input/roster.h"

namespace veltrane {

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

int usage(std::ostream& err, const std::string& what) {
  err << "veltrane import: " << what << "\n" << "Try 'veltrane --help'.\n";
  return kExitUsage;
}

// Read in binary, so the comparison with a plan's content is byte for byte.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int runImportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::filesystem::path folderPath = std::filesystem::current_path();
  std::optional<import::ImportFormat> format;
  std::optional<std::filesystem::path> key;
  bool force = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A value-taking option that is the last argument is a usage error; otherwise its value is
    // consumed with ++i.
    const bool hasValue = i + 1 < args.size();
    if (a == "--folder") {
      if (!hasValue) return usage(err, "--folder needs a folder");
      folderPath = args[++i];
    } else if (a == "--format") {
      if (!hasValue) return usage(err, "--format needs a format name");
      // Without --format, format stays empty and prepareImport receives an empty optional.
      format = import::formatByName(args[++i]);
      if (!format)
        return usage(err, "unknown format '" + args[i] + "' (zipgrade, moodle, canvas, omrchecker, formscanner, plain)");
    } else if (a == "--key") {
      if (!hasValue) return usage(err, "--key needs a key file");
      key = args[++i];
    } else if (a == "--force") {
      force = true;
    } else if (startsWith(a, "--")) {
      return usage(err, "unknown option '" + a + "'");
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return usage(err, "import needs at least one export file");
  std::error_code ec;
  if (!std::filesystem::is_directory(folderPath, ec)) return usage(err, "no folder '" + folderPath.string() + "'");
  const AppFolder folder(std::filesystem::absolute(folderPath, ec));

  // Every file is read and planned before anything is written.
  std::vector<import::ImportPlan> plans;
  // Names are kept upper-cased across all plans, so a.ans and A.ANS from two exports count as one
  // target and are refused before anything is written.
  std::set<std::string> names;
  for (const auto& f : files) {
    try {
      plans.push_back(import::prepareImport(import::ImportRequest{f, format, key}));
    } catch (const import::ImportError& e) {
      err << "veltrane import: " << e.text << "\n";
      return kExitBadInput;
    }
    for (const auto& planned : plans.back().files)
      if (!names.insert(toUpper(planned.name)).second) {
        err << "veltrane import: two exports would both write ANSWERS/" << planned.name << "\n";
        return kExitBadInput;
      }
  }
  // Every plan is checked before any is written, so a conflict leaves ANSWERS untouched.
  if (!force) {
    std::vector<std::string> inTheWay;
    for (const auto& plan : plans)
      for (const auto& name : import::existingFiles(folder.answers(), plan)) inTheWay.push_back(name);
    if (!inTheWay.empty()) {
      for (const auto& name : inTheWay)
        err << "veltrane import: " << (folder.answers() / name).string() << " exists; --force replaces it\n";
      return kExitBadInput;
    }
  }
  // A write failure returns at once, and plans written before it stay written.
  for (const auto& plan : plans) {
    try {
      import::writePlan(folder.answers(), plan);
    } catch (const import::ImportError& e) {
      err << "veltrane import: " << e.text << "\n";
      return kExitBadInput;
    }
    for (const auto& m : plan.messages) err << "veltrane import: " << m << "\n";
    for (const auto& m : mergeIntoRosterFile(rosterPath(folder.root()), plan.roster)) err << "veltrane import: " << m << "\n";
    for (const auto& name : plan.answerFiles) out << name << "\n";
  }
  return 0;
}

// Returns nullopt when every input resolved, with files rewritten; otherwise it returns the exit
// code.
std::optional<int> importProcessInputs(const AppFolder& folder, std::vector<std::string>& files,
                                       const std::optional<std::string>& keyFile, std::ostream& err) {
  std::vector<std::string> resolved;
  std::vector<import::ImportPlan> plans;
  for (const auto& name : files) {
    // A bare name found in ANSWERS, or a path to an answer file (which the
    // intake has always read where it lies), is taken as before.
    const bool bareName = name.find('/') == std::string::npos;
    // A bare name (no '/'), or a name ending in .ANS in any case, that findNoCase locates in
    // ANSWERS passes through unchanged.
    if ((bareName || endsWith(toUpper(name), ".ANS")) && !findNoCase(folder.answers(), name).empty()) {
      resolved.push_back(name);
      continue;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) {
      err << "veltrane: no answer file '" << name << "' in " << folder.answers().string() << "\n"
          << "Try 'veltrane --help'.\n";
      return kExitUsage;
    }
    try {
      std::optional<std::filesystem::path> key;
      if (keyFile) key = *keyFile;
      plans.push_back(import::prepareImport(import::ImportRequest{name, std::nullopt, key}));
    } catch (const import::ImportError& e) {
      err << "veltrane: " << e.text << "\n";
      return kExitBadInput;
    }
    auto& planned = plans.back().files;
    // An identical existing file is erased from the plan, so repeating the same import is
    // harmless. A different one stops everything before any plan is written.
    for (auto f = planned.begin(); f != planned.end();) {
      const auto existing = findNoCase(folder.answers(), f->name);
      if (existing.empty()) {
        ++f;
      } else if (fileText(existing) == f->content) {
        f = planned.erase(f);  // imported before: left as it is
      } else {
        err << "veltrane: " << existing.string() << " exists and differs from the import of " << name
            << "; 'veltrane import --force' replaces it\n";
        return kExitBadInput;
      }
    }
    // answerFiles is not filtered by the erasure above, so a file skipped as already imported is
    // still handed on.
    resolved.insert(resolved.end(), plans.back().answerFiles.begin(), plans.back().answerFiles.end());
  }
  for (const auto& plan : plans) {
    try {
      import::writePlan(folder.answers(), plan);
    } catch (const import::ImportError& e) {
      err << "veltrane: " << e.text << "\n";
      return kExitBadInput;
    }
    for (const auto& m : plan.messages) err << "veltrane: " << m << "\n";
    for (const auto& m : mergeIntoRosterFile(rosterPath(folder.root()), plan.roster)) err << "veltrane: " << m << "\n";
  }
  // The caller's list now holds resolved answer file names in input order.
  files = resolved;
  return std::nullopt;
}

}  // namespace veltrane
