/*
 * Backs the dialogs that take a typed folder for answer files and for reference index files.
 * AnswerPathDialog remembers the folder in ShellState and copies every answer-extension file in it
 * into ANSWERS. It also passes imports, scans and sheet printing to the shared commands,
 * collecting the answer file names they write in imported_. ReferencePathDialog stores its folder
 * in AnalysisRun, resets the reference list to "none" and copies the first matching ".iai" index
 * it finds into IAINDEX.
 */
#include "app/path_dialogs.h"

#include "app/import_answers.h"

#include <filesystem>

#include "app/file_lists.h"
#include "core/text.h"

namespace veltrane {

namespace fs = std::filesystem;

namespace {

// A relative entry names a folder below AppFolder (the program's working
// folder in the original setting).
std::string resolved(const AppFolder& folder, const std::string& entry) {
  // Empty and absolute entries are kept as they are, so "incoming/" becomes root/incoming/.
  if (entry.empty() || entry.front() == '/') return entry;
  return (folder.root() / entry).string();
}

// Copies `from` to `to`, overwriting; never onto itself. Failures are ignored.
bool copyOver(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // The equivalence check stops a file from being copied onto itself, for example when the chosen
  // folder is ANSWERS. That case returns false and is not counted.
  if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return false;
  ec.clear();
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

}  // namespace

std::string folderEntry(const std::string& typed) {
  // Trailing whitespace is cut and a final '/' ensured, so "scans " becomes "scans/".
  std::string entry = trimRight(typed);
  if (!endsWith(entry, "/")) entry += "/";
  return entry;
}

AnswerPathDialog::AnswerPathDialog(const AppFolder& folder, ShellState& shell, Ui& ui)
    : folder_(folder), shell_(shell), ui_(ui) {
  // The dialog starts at the remembered folder, or at ANSWERS when none is remembered yet.
  initial_ = shell_.answerSourceFolder.empty() ? folder_.answers().string() : shell_.answerSourceFolder;
}

std::vector<std::string> AnswerPathDialog::importExport(const std::filesystem::path& source) {
  std::vector<std::string> written = importForLoadAns(folder_, ui_, source);
  // Names from every import in this dialog accumulate in imported_.
  imported_.insert(imported_.end(), written.begin(), written.end());
  return written;
}

std::vector<std::string> AnswerPathDialog::scanSheets(PaperRunner& runner, ScanWindows& windows,
                                                     const std::vector<std::filesystem::path>& scans,
                                                     const std::filesystem::path& earlierReview) {
  std::vector<std::string> written =
      veltrane::scanSheets(folder_, ui_, runner, windows, scans, scanSessionName(), earlierReview);
  imported_.insert(imported_.end(), written.begin(), written.end());
  return written;
}

std::optional<std::filesystem::path> AnswerPathDialog::printSheets(PaperRunner& runner, ProgramStarter& starter,
                                                                   const SheetRequest& request) {
  return veltrane::printSheets(folder_, ui_, runner, starter, request);
}

int AnswerPathDialog::ok(const std::string& typed) {
  const std::string entry = resolved(folder_, folderEntry(typed));
  // The entry is saved before it is checked, so even a folder that is not found is offered the
  // next time.
  shell_.answerSourceFolder = entry;
  std::error_code ec;
  if (!fs::is_directory(entry, ec)) {
    ui_.message("No Answer Files (.ANS) Found",
                "Path or folder was not found.  Please try again.  "
                "Use the file manager to find the correct path and/or folder.",
                Icon::Critical);
    return 0;
  }
  int copied = 0;
  fs::directory_iterator it(entry, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const std::string name = it->path().filename().string();
    if (!hasAnswerExtension(name)) continue;
    // Only files whose copy succeeded are counted; the result is that count.
    if (copyOver(it->path(), folder_.answers() / name)) ++copied;
  }
  // An iteration error is reported after any copies already made, which are kept.
  if (ec) ui_.message(entry, "Path Not Found.", Icon::Information);
  return copied;
}

ReferencePathDialog::ReferencePathDialog(const AppFolder& folder, AnalysisRun& run,
                                         const std::vector<std::string>& answerFiles,
                                         std::vector<std::string>& references, Ui& ui)
    : folder_(folder), run_(run), answerFiles_(answerFiles), references_(references), ui_(ui) {
  // The default gets a trailing '/' to match entries made by folderEntry.
  initial_ = run_.referenceFolder.empty() ? folder_.iaindex().string() + "/" : run_.referenceFolder;
}

bool ReferencePathDialog::ok(const std::string& typed) {
  std::string entry = folderEntry(typed);
  // Only the first "//" loses a character, so "refs//" becomes "refs/".
  if (auto doubled = entry.find("//"); doubled != std::string::npos) entry.erase(doubled, 1);
  entry = resolved(folder_, entry);
  run_.referenceFolder = entry;
  // The list always starts with "none", and at most one index follows it.
  references_.assign(1, "none");

  // The answer files are tried in order, and the method returns after the first one whose index is
  // found. At most one index is copied per OK.
  for (const auto& answerFile : answerFiles_) {
    const std::string indexName = companionName(answerFile, "iai");
    const fs::path source = findNoCase(entry, indexName);
    if (source.empty()) continue;
    references_.push_back(indexName);
    // An index file already in IAINDEX under another case is replaced, not doubled.
    fs::path target = findNoCase(folder_.iaindex(), indexName);
    if (target.empty()) target = folder_.iaindex() / indexName;
    // The copy's outcome is ignored; finding the index is enough to report success.
    copyOver(source, target);
    return true;
  }
  ui_.message(entry, "No Path or Matching ANS-IAI Files Found.", Icon::Information);
  return false;
}

}  // namespace veltrane
