// The commands of the main window's command row.
#include <algorithm>

#include "app/demonstrations.h"
#include "app/desktop.h"
#include "core/text_writer.h"
#include "app/file_lists.h"
#include "input/roster.h"
#include "core/program_end.h"
#include "core/text.h"
#include "run/item_analysis_input.h"
#include "run/process.h"
#include "run/process_export.h"

namespace veltrane {

namespace fs = std::filesystem;

namespace {

// Two line breaks, which leave a blank line between the paragraphs of a message.
const std::string kCrLf2 = std::string(kCrLf) + kCrLf;

// The first `count` characters of a UTF-8 text (a character is never split).
std::string firstCharacters(const std::string& text, int count) {
  // Counts only lead bytes, meaning those not of the form 10xxxxxx, and stops at the lead byte of
  // character count+1, so each kept character keeps its continuation bytes. For "héllo" with count
  // 2: 'h' makes seen 1, 0xC3 makes seen 2, 0xA9 is kept, and 'l' breaks at end 3, giving "hé".
  // Count 0 gives ""; a count past the text's length gives the whole text.
  std::size_t end = 0;
  int seen = 0;
  while (end < text.size()) {
    const auto byte = static_cast<unsigned char>(text[end]);
    if ((byte & 0xC0) != 0x80) {
      if (seen == count) break;
      ++seen;
    }
    ++end;
  }
  return text.substr(0, end);
}

// A Keep name must stay one folder below KEEP.
bool isPlainFolderName(const std::string& name) {
  // A leading dot rules out ".", ".." and hidden names; a slash or ".." anywhere would reach
  // outside KEEP's one level.
  if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos ||
      name.find("..") != std::string::npos)
    return false;
  // Control bytes (below 0x20, and DEL) are refused too; bytes of 0x80 and above pass, so UTF-8
  // names are kept.
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// True at the first regular file. A folder that is missing or cannot be listed sets ec, which ends
// the loop, so it counts as holding none.
bool holdsAFile(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc)) return true;
  }
  return false;
}

// Every file (not a subfolder) of `folder`.
std::vector<fs::path> filesOf(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> files;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    // is_directory follows links and is_symlink does not, so a link to a folder is listed as an
    // entry of its own rather than skipped.
    if (!it->is_directory(fileEc) || it->is_symlink(fileEc)) files.push_back(it->path());
  }
  return files;
}

// Matched without regard to case in exitProgram, which deletes every file in the program folder
// whose name is one of these.
const char* const kTopicFiles[] = {"Stopic1h.txt", "Topic1.txt",  "Topic1h.txt",
                                   "Topic1r.txt",  "Topic2h.txt", "Topic2r.txt"};

}  // namespace

void Desktop::process() {
  ProcessRequest request;
  request.answerFiles = selectedAnswerFiles();
  // Only an index from 1 to the list's end names a reference. 0, or the -1 that loadReference
  // sets, leaves request.reference empty.
  if (state.referenceIndex >= 1 && state.referenceIndex < static_cast<int>(state.references.size()))
    request.reference = state.references[static_cast<std::size_t>(state.referenceIndex)];
  Context ctx{run, options, folder_, ui_};
  const ProcessOutcome outcome = processCommand(ctx, request, shell.resultsUnkept);
  // A run that did not happen leaves lastRequest_ and the run count as they were.
  if (!outcome.ran) return;
  lastRequest_ = request;
  // The count is stamped on lastResults->run in finishRun, so it must go up before that call.
  ++processRuns_;
  const std::string reportName = finishRun(outcome);
  std::string recorded;
  // The bank's answer is taken after finishRun has built this run's results, and it joins the
  // message on a line of its own.
  if (recordInBank) recorded = kCrLf + std::string("Bank: ") + recordLastRun() + ".";
  showMessageArea("The report " + reportName + " is selected in box 3 (Score Results): double-click it to read " +
                  "it.  F3 shows the charts and the questions flagged for a look." + gradesSaid_ + recorded);
}

std::string Desktop::finishRun(const ProcessOutcome& outcome) {
  std::string reportName = outcome.report.filename().string();
  ui_.busy(true);
  std::string formatError;
  // An export value that cannot be used becomes 0 rather than ending the run. exportProcessRun is
  // still called, so files of every format from an earlier run are still removed.
  auto formats = exportFormatsOption(options.exportFormats, formatError);
  if (!formats) {
    // As the options reader does with a value it cannot use: the default, no files.
    ui_.message("PXOpt.INI Parameter Error",
                "Will use default value for Export (None): " + formatError + ".  No item analysis file is written.",
                Icon::Information);
    formats = 0u;
  }
  // Grade files carry the names of the folder's roster.
  ExportExtras extras;
  std::optional<Roster> roster;
  // The roster is read only when grade files are wanted. A RosterError leaves extras.roster null,
  // and the grades then carry IDs only.
  if (*formats & kExportGrades) {
    try {
      roster = readRosterFor(folder_.root(), std::nullopt);
    } catch (const RosterError& e) {
      ui_.message("Roster Not Read", e.text + kCrLf2 + "The grade files of this run carry the IDs only.", Icon::Warning);
    }
    extras.roster = roster ? &*roster : nullptr;
  }
  // Formats not chosen are deleted too, so that nothing beside the new report
  // comes from an earlier run.
  const ExportOutcome exported = exportProcessRun(*formats, outcome, extras);
  // Where the grades went (a new name when earlier ones are there) and whom the roster lacks.
  gradesSaid_.clear();
  // When several written files have "-grades" in their names, the last one names the grades in the
  // message; the export notes follow it.
  for (const auto& file : exported.written)
    if (file.filename().string().find("-grades") != std::string::npos)
      gradesSaid_ = kCrLf + std::string("Grades written to ") + file.filename().string() + " (with -moodle and -canvas "
                    "beside it) in RESULTS.";
  for (const auto& note : exported.notes) gradesSaid_ += kCrLf + note;
  ItemAnalysisInput input = itemAnalysisInputFrom(outcome.results);
  // lastAnalysis_ must be set first, since resultsViewOf is given the analysis it holds.
  lastAnalysis_ = analysisForView(input);
  lastResults = resultsViewOf(input, *lastAnalysis_, reportName);
  lastResults->run = processRuns_;
  ui_.busy(false);
  // Export errors are shown only after busy is off; the report itself is kept whatever failed.
  if (!exported.ok()) {
    std::string text = "Not every item analysis file of this run could be written (or an old one removed):";
    for (const auto& e : exported.errors) text += kCrLf + e;
    ui_.message("Export Failed", text + kCrLf2 + "The report " + reportName + " is kept.", Icon::Warning);
  }
  // The list is refreshed before the search, so state.resultsFiles holds the new report. If the
  // report is not found, nothing is selected.
  refreshResultsList();
  // The new report is selected, with its size and time under box 3.
  for (std::size_t i = 0; i < state.resultsFiles.size(); ++i) {
    if (state.resultsFiles[i] == reportName) {
      resultsClicked(static_cast<int>(i));
      break;
    }
  }
  return reportName;
}

void Desktop::loadReference() {
  // The dialog can change the list. When it does, referenceIndex is reset so that an old index
  // cannot pick a different name.
  const std::vector<std::string> before = state.references;
  ReferencePathDialog dialog(folder_, run, state.answerFiles, state.references, ui_);
  windows_.referencePath(dialog);
  if (state.references != before) state.referenceIndex = -1;
}

void Desktop::loadAnswers() {
  // Demo modes 2 and 4 open the converter in place of the answer dialog.
  if (options.demoMode == 2 || options.demoMode == 4) {
    startConverter(*this);
    return;
  }
  AnswerPathDialog dialog(folder_, shell, ui_);
  windows_.answerPath(dialog);
  selectImported(dialog.imported());
}

void Desktop::deleteResults() {
  // Covers -1 (nothing selected) and any index past the list.
  if (state.resultsIndex < 0 || state.resultsIndex >= static_cast<int>(state.resultsFiles.size())) {
    ui_.message("Delete?",
                "No Results File Selected to Delete." + kCrLf2 + "Use the file manager to " +
                    "delete answer (ANS) and item analysis index (IAI) " +
                    "files.  Or move the file to another location.  Or " + "rename the file." + kCrLf2 +
                    "Deleted IAI files can only be recreated manually if " +
                    "they are needed later as the answer options are " +
                    "always randomized when the test generator makes " + "a new test file.",
                Icon::Information);
  } else {
    const std::string name = state.resultsFiles[static_cast<std::size_t>(state.resultsIndex)];
    if (ui_.message(name,
                    "Delete " + name + "?  It goes to the trash, from where the file manager can restore it.",
                    Icon::Question, Buttons::OkCancel, Answer::Ok) == Answer::Ok) {
      const fs::path file = folder_.results() / name;
      std::error_code ec;
      // symlink_status makes a dangling link count as there, so the link itself is moved to the
      // trash.
      const bool there = fs::exists(fs::symlink_status(file, ec));
      if (!there)
        ui_.message("Deleted?", "No " + name + " Results File Found", Icon::Information);
      else if (!removeFile(file))
        ui_.message("Not Deleted", file.string() + " could not be moved to the trash; it is still there.",
                    Icon::Information);
    }
  }
  // The list is refreshed on every path, including Cancel and a file that was already gone.
  refreshResultsList();
}

void Desktop::keep() {
  const auto answer = ui_.input("Keep Answer and Result Files",
                                "Please enter the folder name (8 characters maximum) in which to keep all the files " +
                                    std::string("showing in the answers, reference and results boxes.  ") +
                                    "A new folder will be appended " + "to the path: " + folder_.text() +
                                    "/KEEP/.  Files in an old " +
                                    "folder will be overwritten by files of the same name. ",
                                "");
  if (!answer || answer->empty()) return;
  // The limit counts characters, not bytes, so a name in UTF-8 may be longer than 8 bytes.
  const std::string keepName = firstCharacters(*answer, 8);
  const auto folderError = [&](int number) {
    ui_.message("Folder Error",
                "Error: " + numText(number) + "  The name  " + keepName + "  can not be used as a folder name.",
                Icon::Critical);
  };
  if (!isPlainFolderName(keepName)) {
    folderError(static_cast<int>(std::errc::invalid_argument));
    return;
  }
  const fs::path kept = folder_.keep() / keepName;
  // The question is asked only when the folder already holds a file. A missing or empty folder
  // goes straight on.
  if (holdsAFile(kept) &&
      ui_.message("Duplicate Folder Name",
                  "Do you want to add to (and overwrite the old files with " + std::string("the same names) in ") +
                      keepName + "?  " + kCrLf2 + "If not, answer NO, and change the name " + keepName + ".",
                  Icon::None, Buttons::YesNo, Answer::Yes) == Answer::No)
    return;

  std::error_code ec;
  // KEEP's own error is cleared, because create_directory below reports the failure that matters.
  // An existing kept folder gives no error, and the is_directory check catches a file of that
  // name.
  fs::create_directories(folder_.keep(), ec);
  ec.clear();
  fs::create_directory(kept, ec);
  if (ec || !fs::is_directory(kept)) {
    // With no error code, the number shown is that of errc::file_exists, for a name taken by
    // something that is not a folder.
    folderError(ec ? ec.value() : static_cast<int>(std::errc::file_exists));
    return;
  }
  // Files from the three folders land side by side, so a name in RESULTS overwrites the same name
  // from ANSWERS, which overwrites one from IAINDEX. A copy that fails is skipped silently.
  for (const fs::path& from : {folder_.iaindex(), folder_.answers(), folder_.results()}) {
    std::error_code listEc;
    fs::directory_iterator it(from, listEc), end;
    for (; !listEc && it != end; it.increment(listEc)) {
      std::error_code fileEc;
      if (!it->is_regular_file(fileEc)) continue;
      fs::copy_file(it->path(), kept / it->path().filename(), fs::copy_options::overwrite_existing, fileEc);
    }
  }

  std::vector<std::string> names;
  // The listing shows everything in the kept folder, including files from earlier Keeps under the
  // same name.
  fs::directory_iterator it(kept, ec), end;
  if (ec) {
    ui_.message("Empty Folder", "No files copied to KEEP folder in " + keepName + ".", Icon::Warning);
    return;
  }
  ui_.busy(true);
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string text = "List of Files: \n\n";
  for (const auto& n : names) text += n + "\n";
  ui_.message("KEEP/" + keepName + "/", text, Icon::Information);
  ui_.busy(false);
  // Only a Keep that got as far as the listing clears the flag; each early return leaves it set.
  shell.resultsUnkept = false;
}

void Desktop::exitProgram() {
  if (shell.resultsUnkept &&
      ui_.message("KEEP FILES NOW?",
                  std::string("KEEP (archive) the answers and results files ") + "NOW?  The " +
                      "test scoring program has produced these two sets of files. " + kCrLf2 +
                      "If later you make changes in these files, " + "click KEEP to archive again (new overwrites " +
                      "old unless you change the folder name). ",
                  Icon::Information, Buttons::YesNo, Answer::Yes) == Answer::Yes) {
    // Answering Yes archives and returns without ending the program, so Exit must be chosen again.
    keep();
    return;
  }

  // The topic files, whatever the case of their names.
  {
    std::error_code ec;
    std::vector<fs::path> topics;
    // The names are gathered first and removed after the listing ends, so the folder does not
    // change while it is being read.
    fs::directory_iterator it(folder_.root(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code fileEc;
      if (!it->is_regular_file(fileEc)) continue;
      for (const char* topic : kTopicFiles)
        if (equalsNoCase(name, topic)) topics.push_back(it->path());
    }
    for (const auto& t : topics) fs::remove(t, ec);
  }

  // Each question stands whole in the text: some desktops hide the title.
  if (ui_.message("Delete all files in  " + folder_.text() + "/  Processing Folders?",
                  "Delete all files in the processing folders of  " + folder_.text() +
                      "/  (ANSWERS, IAINDEX, RESULTS, PRINTOUT, SCANNER, RDXTEMP) and leave no part of your test "
                      "data (except in the KEEP folder) on this machine?  The files go to the trash.",
                  Icon::Warning, Buttons::YesNo, Answer::No) == Answer::Yes &&
      ui_.message("CONFIRM File Deletion?",
                  "Files in the KEEP folder at  " + folder_.text() + "/  cannot be " +
                      "deleted as they are held in subfolders (if you saved " +
                      "anything to KEEP).  Manually delete any folders in KEEP." + kCrLf2 +
                      "Delete the files in the processing folders now?",
                  Icon::Warning, Buttons::OkCancel, Answer::Cancel) == Answer::Ok) {
    for (const fs::path& f : {folder_.iaindex(), folder_.answers(), folder_.results(), folder_.rdxtemp(),
                              folder_.printout(), folder_.scanner()})
      for (const fs::path& file : filesOf(f)) removeFile(file);  // a file that stays is left
  }
  // The program ends whichever way the questions were answered, with status 0.
  throw ProgramEnd{0};
}

}  // namespace veltrane
