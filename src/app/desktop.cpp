/*
 * The main window's model. Desktop holds the program folder plus the ui, program-starter and
 * window services, and keeps the three file boxes, their labels, the message area and the caption
 * in `state`. startUp runs once: it checks and makes the process folders, lays out a new folder,
 * reads custom and option settings, may open the options dialog, and fills the boxes. It then
 * either reports a conversion or sets up a demonstration. The list methods rebuild the boxes from
 * disk and keep selections by name; clicks fill the labels, double clicks and drops open, copy or
 * import files, and functionKey handles the function keys.
 */
#include "app/desktop.h"

#include <algorithm>

#include "analysis/critical_r.h"
#include "core/text_writer.h"
#include "app/bank_record.h"
#include "app/demonstrations.h"
#include "app/file_lists.h"
#include "app/import_answers.h"
#include "app/options_file.h"
#include "app/shipped_options.h"
#include "app/site_file.h"
#include "core/program_end.h"
#include "core/text.h"
#include "veltrane_version.h"

namespace veltrane {

namespace fs = std::filesystem;

const char* const kProgramName = "Veltrane";
const char* const kProgramVersion = VELTRANE_VERSION;
const char* const kPathLabelText = "Path to file.";
const char* const kInfoLabelText = "File size, date, and time.";

namespace {

const std::string kCrLf2 = std::string(kCrLf) + kCrLf;

std::string missingFolderText() {
  return std::string("Veltrane is designed to run in a folder ") + "of its own, not in the root folder /.  " +
         kCrLf2 + "In the file manager, select a folder and create a new folder in it (for example Veltrane).  " +
         "Then start the program there: veltrane --folder followed by the new folder." + kCrLf2 +
         "Or move or copy all parts from this location to the new folder.";
}

// The folder as the labels show it: AppFolder, the folder's name and "/".
std::string shownFolder(const AppFolder& folder, const fs::path& sub) {
  // With text "/opt/veltrane" and sub ending in ANSWERS, the result is "/opt/veltrane/ANSWERS/";
  // only the last part of sub is used.
  return folder.text() + "/" + sub.filename().string() + "/";
}

}  // namespace

std::string captionFor(const std::string& name, const OptionSettings& options) {
  // Discrimination is tested first, so it wins even when page1Rel is also "Mastery Items First";
  // any other setting gives the "All Items in Order" caption.
  if (options.optimize == "Discrimination") return name + " (by Discrimination)";
  if (options.page1Rel == "Mastery Items First") return name + " (by Mastery Items First)";
  return name + " (by All Items in Order) ";
}

std::string viewAndEditText(const CustomSettings& custom) {
  return "Double Click a file to view and edit with " + custom.viewerPath + " in Box 1 and 2, or the word processor " +
         custom.wordProcessorPath + " in Box 3 switched on in CustomS.INI.  " + kCrLf2 +
         "(If this fails, select the file within the file manager.  Then select the " +
         "same word processor in its Open With menu to associate it with the " + "file name extension.)  " +
         kCrLf2 + "Exit the word processor to return to " + kProgramName + ".";
}

std::string supportText() {
  return std::string(kProgramName) + kCrLf2 + "Help is found in three places:" + kCrLf +
         "  F1 in this window: the nine help topics." + kCrLf +
         "  The README that comes with the program (README.md): set-up, files, commands." + kCrLf +
         "  The manual beside it (docs/): one page per task, linked from F1." + kCrLf +
         "  veltrane --help: the command line." + kCrLf2 +
         "Support for this copy of the program comes from whoever installed it at your site.";
}

std::string demonstrationChangedText(int demoMode) {
  // The array is indexed by demoMode from 0 to 4. The range test below keeps other values out of
  // it and gives them the switched-off text; for example, demoMode 3 reads "Two answer files".
  static const char* const names[] = {"None", "One answer file", "One scanner file", "Two answer files",
                                      "Two scanner files"};
  const std::string loadAns = "Load Ans follows the new choice at once.";
  if (demoMode < 1 || demoMode > 4)
    return "Demonstration switched off with F5.  From the next start the process folders are left as they are." +
           std::string(kCrLf) + loadAns;
  return "Demonstration changed with F5 to " + std::string(names[demoMode]) +
         ".  It is set up at the next start of the program;" + kCrLf +
         "the files shown now are those of the earlier choice.  " + loadAns;
}

std::string aboutText(const AppFolder& folder) {
  return std::string(kProgramName) + " " + kProgramVersion + kCrLf2 +
         "Scores multiple-choice tests and shows how well the test and each of its questions worked." + kCrLf2 +
         "Licence: MIT (the file LICENSE that comes with the program)." + kCrLf2 +
         "Program folder: " + folder.text();
}

Desktop::Desktop(AppFolder folder, Ui& ui, ProgramStarter& starter, Windows& windows)
    : folder_(std::move(folder)), ui_(ui), starter_(starter), windows_(windows) {
  std::error_code ec;
  // recordInBank starts true only when the default bank file exists at construction; an error
  // while checking counts as absent.
  recordInBank = std::filesystem::exists(defaultBankFile(folder_), ec);
}

void Desktop::setCaption(const std::string& name) { state.caption = captionFor(name, options); }

void Desktop::setManualInstruction() {
  state.processEnabled = true;
  state.loadRefEnabled = true;
  state.instruction = kManualInstructionText;
}

void Desktop::loadOptions() {
  // The manual instruction and enabled buttons are set only when the options were loaded.
  if (loadOptionSettings(folder_, options, ui_)) setManualInstruction();
}

void Desktop::showMessageArea(const std::string& text) {
  state.messageAreaVisible = true;
  state.messageArea = text;
}

bool Desktop::checkFolders() {
  // has_relative_path is false only for a root such as "/" (or "//", "/."); for example,
  // "/opt/veltrane" has the relative part "opt/veltrane" and passes.
  if (!folder_.root().lexically_normal().has_relative_path()) {
    ui_.message("Missing Folder", missingFolderText(), Icon::Critical);
    return false;
  }
  // KEEP is made here as well; SCANNER is not in this list.
  for (const fs::path& sub : {folder_.answers(), folder_.iaindex(), folder_.results(), folder_.keep()}) {
    std::error_code ec;
    fs::create_directory(sub, ec);
    // create_directory leaves an existing directory alone without an error, so only a failure, or
    // something other than a directory under that name, reaches the message. In that second case
    // there is no error code, so errc::file_exists supplies the number. The loop goes on after
    // each message, and the start continues.
    if (!ec && fs::is_directory(sub)) continue;
    const int number = ec ? ec.value() : static_cast<int>(std::errc::file_exists);
    ui_.message("Subdirectory Error",
                "Error: " + numText(number) + "Please use the file manager to check that SubDirectory " + folder_.text() +
                    "/" + sub.filename().string() + " exists.",
                Icon::Critical);
  }
  return true;
}

void Desktop::startUp(const std::string& commandLine) {
  custom.viewerPath = kDefaultViewer;
  shell.resultsUnkept = false;
  run.levelLineGenerated = false;
  state.answerPath = state.referencePath = state.resultsPath = kPathLabelText;
  state.answerInfo = state.referenceInfo = state.resultsInfo = kInfoLabelText;

  std::error_code ec;
  // This is taken before checkFolders makes the folders, so it is true only when none of the four
  // existed before this start; in that case the new folder gets its layout below.
  const bool newFolder = !fs::exists(folder_.answers(), ec) && !fs::exists(folder_.iaindex(), ec) &&
                         !fs::exists(folder_.results(), ec) && !fs::exists(folder_.keep(), ec);
  if (!checkFolders()) throw ProgramEnd{1};
  if (newFolder) layNewProgramFolder(folder_);
  readCustomSettings(folder_, custom);
  loadOptions();
  setCaption(kProgramName);
  // The result is unused; the call is made so that any first-use work of instance() happens during
  // start-up.
  CriticalRTable::instance();

  shell.commandLine = commandLine;
  if (custom.showDiagnostics) ui_.message("Command$ (#1)", shell.commandLine, Icon::Information);
  // Only a command line exactly equal to kRestartArgument counts; any extra word makes it a normal
  // start.
  shell.restartedAfterConversion = shell.commandLine == kRestartArgument;
  state.messageAreaVisible = false;

  // This runs only at a start without a command line. Afterwards, the options are read again and
  // the flag is cleared, so the dialog does not open again on its own.
  if (options.hasActiveSections && shell.commandLine.empty()) {
    viewActiveOnly = true;
    OptionsDialog dialog(folder_, ui_, viewActiveOnly);
    windows_.options(dialog);
    loadOptions();
    setCaption(kProgramName);
    options.hasActiveSections = false;
  }

  // Box 1 is filled before box 2 because fillReferenceList chooses its entry from the answer
  // files.
  refreshAnswerList();
  fillReferenceList();
  refreshResultsList();
  findWordProcessor(custom, ui_);
  setManualInstruction();

  // The restart check comes first, so a return from the converter never moves files or sets up a
  // demonstration again.
  if (shell.restartedAfterConversion)
    showAfterConversionMessage(*this);
  else if (options.demoMode >= 1)
    setUpDemonstration(*this);
}

// --- Lists ---

void Desktop::refreshAnswerList() {
  // Selection is carried by name: a file still present stays selected, new files start unselected,
  // and vanished names are dropped.
  const std::vector<std::string> kept = selectedAnswerFiles();
  state.answerFiles = listFiles(folder_.answers(), matchesAnswerPattern);
  state.answerSelected.assign(state.answerFiles.size(), false);
  for (std::size_t i = 0; i < state.answerFiles.size(); ++i)
    state.answerSelected[i] = std::find(kept.begin(), kept.end(), state.answerFiles[i]) != kept.end();
}

void Desktop::fillReferenceList() {
  clearReferenceList();
  // Box 2 gets "none" first, then at most the one index name that firstIndexName finds in IAINDEX
  // for the listed answer files.
  if (auto name = firstIndexName(state.answerFiles, folder_.iaindex())) state.references.push_back(*name);
}

void Desktop::clearReferenceList() {
  // -1 means no entry of box 2 is selected.
  state.references.assign(1, "none");
  state.referenceIndex = -1;
}

void Desktop::refreshResultsList() {
  // The selected name is saved before the list is read again; an index outside the list gives an
  // empty name, which matches no file.
  const std::string kept = state.resultsIndex >= 0 && state.resultsIndex < static_cast<int>(state.resultsFiles.size())
                               ? state.resultsFiles[static_cast<std::size_t>(state.resultsIndex)]
                               : std::string();
  state.resultsFiles = listFiles(folder_.results());
  state.resultsIndex = -1;
  for (std::size_t i = 0; i < state.resultsFiles.size(); ++i)
    if (!kept.empty() && state.resultsFiles[i] == kept) state.resultsIndex = static_cast<int>(i);
  // The labels under box 3 describe the selected file as it is now, or nothing.
  if (state.resultsIndex >= 0) {
    // resultsClicked reads the size, date and time of the file as it is now.
    resultsClicked(state.resultsIndex);
  } else {
    state.resultsPath = kPathLabelText;
    state.resultsInfo = kInfoLabelText;
  }
}

void Desktop::setAnswerSelected(const std::vector<bool>& selected) {
  state.answerSelected = selected;
  // A longer vector is cut and a shorter one is padded with false, so element i always belongs to
  // answerFiles[i].
  state.answerSelected.resize(state.answerFiles.size(), false);
}

void Desktop::selectImported(const std::vector<std::string>& names) {
  refreshAnswerList();
  if (names.empty()) return;
  std::string shown;
  for (std::size_t i = 0; i < state.answerFiles.size(); ++i) {
    bool wasImported = false;
    // Names are compared without case. Every listed file's selection is replaced, so files that
    // were not imported end up unselected.
    for (const auto& name : names) wasImported = wasImported || equalsNoCase(state.answerFiles[i], name);
    state.answerSelected[i] = wasImported;
    if (wasImported) shown += (shown.empty() ? "" : ", ") + state.answerFiles[i];
  }
  if (shown.empty()) return;  // written, then gone from ANSWERS before the list was read
  // "206A.ANS" gives "it"; "206A.ANS, 206B.ANS" contains the separator and gives "them".
  const bool one = shown.find(", ") == std::string::npos;
  showMessageArea("Imported and selected in (1) Answer Files: " + shown + ".  Click (3) Process to score " +
                  (one ? "it" : "them") + " (only the selected files are scored).");
}

std::vector<std::string> Desktop::selectedAnswerFiles() const {
  std::vector<std::string> names;
  // The loop stops at the shorter of the two vectors.
  for (std::size_t i = 0; i < state.answerFiles.size() && i < state.answerSelected.size(); ++i)
    if (state.answerSelected[i]) names.push_back(state.answerFiles[i]);
  return names;
}

void Desktop::answerClicked(int index) {
  if (index < 0 || index >= static_cast<int>(state.answerFiles.size())) return;
  const auto info = fileInfoText(folder_.answers() / state.answerFiles[static_cast<std::size_t>(index)]);
  // When no information can be read, for example because the file is gone, the label goes back to
  // its default; the path label shows only the folder.
  state.answerInfo = info.value_or(kInfoLabelText);
  state.answerPath = shownFolder(folder_, folder_.answers());
}

void Desktop::referenceClicked(int index) {
  if (index < 0 || index >= static_cast<int>(state.references.size())) return;
  state.referenceIndex = index;
  // The entry is looked up without regard to case. When no file is found, both labels go back to
  // their defaults.
  const fs::path file = findNoCase(folder_.iaindex(), state.references[static_cast<std::size_t>(index)]);
  const auto info = file.empty() ? std::nullopt : fileInfoText(file);
  if (info) {
    state.referenceInfo = *info;
    state.referencePath = shownFolder(folder_, folder_.iaindex());
  } else {
    state.referencePath = "Path to File.";
    state.referenceInfo = kInfoLabelText;
  }
}

void Desktop::resultsClicked(int index) {
  if (index < 0 || index >= static_cast<int>(state.resultsFiles.size())) return;
  state.resultsIndex = index;
  const auto info = fileInfoText(folder_.results() / state.resultsFiles[static_cast<std::size_t>(index)]);
  state.resultsInfo = info.value_or(kInfoLabelText);
  state.resultsPath = shownFolder(folder_, folder_.results());
}

void Desktop::answerDoubleClicked(int index) {
  if (index < 0 || index >= static_cast<int>(state.answerFiles.size())) return;
  openFile(custom.viewerPath, folder_.answers() / state.answerFiles[static_cast<std::size_t>(index)]);
}

void Desktop::referenceDoubleClicked(int index) {
  if (index < 0 || index >= static_cast<int>(state.references.size())) return;
  const std::string& entry = state.references[static_cast<std::size_t>(index)];
  if (entry == "none") {
    ui_.message("None", "No file to view or edit.", Icon::None);
    return;
  }
  if (entry == "unformatted") {
    ui_.message("Unformatted",
                std::string("No file to view or edit.  The question and answer sequence ") +
                    "of the unformatted source question file " + "is saved in the item analysis index (IAI) of each " +
                    "test made from it.  The IAI file for the first test being " +
                    "analyzed is actually used as the reference file.  " +
                    "Print out the unformatted source question file to compare " + "with this item analysis.",
                Icon::None);
    return;
  }
  // A non-empty run.referenceFolder replaces IAINDEX as the place to look; dropFiles clears it
  // after an index file is dropped.
  const fs::path indexFolder = run.referenceFolder.empty() ? folder_.iaindex() : fs::path(run.referenceFolder);
  fs::path file = findNoCase(indexFolder, entry);
  // When no file matches, the viewer is still given the path under the entry's own name.
  if (file.empty()) file = indexFolder / entry;
  openFile(custom.viewerPath, file);
}

void Desktop::resultsDoubleClicked(int index) {
  if (index < 0 || index >= static_cast<int>(state.resultsFiles.size())) return;
  const fs::path file = folder_.results() / state.resultsFiles[static_cast<std::size_t>(index)];
  // Files that isItemAnalysisFile accepts always go to the desktop's default opener.
  if (isItemAnalysisFile(file.filename().string())) {
    // A browser or a spreadsheet, whatever the desktop chose for the type;
    // neither the word processor nor the text viewer shows these.
    if (const auto failure = starter_.start({kDefaultViewer, file.string()}))
      showViewerFailure(ui_, kDefaultViewer, *failure);
    return;
  }
  openFile(custom.wordProcessorPath, file);
}

void Desktop::openFile(const std::string& program, const fs::path& file) {
  std::string outside = program;
  // The built-in viewer is tried first; when it cannot show the file, the desktop's default opener
  // is used instead.
  if (program == kBuiltInViewer) {
    if (windows_.viewFile(file)) return;
    outside = kDefaultViewer;  // no built-in viewer here: the desktop's opener
  }
  const auto failure = starter_.start({outside, file.string()});
  // When starting the outside program fails, the in-program viewer is tried as well; the failure
  // is shown only when both fail.
  if (!failure || windows_.viewFile(file)) return;
  showViewerFailure(ui_, outside, *failure);
}

bool Desktop::removeFile(const fs::path& file) {
  std::error_code ec;
  // moveToTrash is used whenever it is set. Either way, the result comes from checking that the
  // path is gone; symlink_status counts a link as still present even when its target is missing.
  if (moveToTrash) {
    moveToTrash(file);
  } else {
    fs::remove(file, ec);
  }
  return !fs::exists(fs::symlink_status(file, ec));
}

void Desktop::dropFiles(const std::vector<fs::path>& files) {
  std::string refused;
  bool indexDropped = false;
  std::vector<fs::path> exports;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    std::error_code ec;
    // toUpper makes the test ignore case, so "x.iai" counts as an index file.
    const bool isIndex = endsWith(toUpper(name), ".IAI");
    const bool isFile = fs::is_regular_file(file, ec);
    // A regular file that is neither an index nor an answer file, but is an import candidate,
    // waits in exports and is imported after the loop.
    if (isFile && !isIndex && !matchesAnswerPattern(name) && isImportCandidate(name)) {
      exports.push_back(file);
      continue;
    }
    // Folders, missing paths and other names are refused. Each refused name is added after a CR
    // LF, and the first CR LF is cut off when the list is shown.
    if (!isFile || (!isIndex && !matchesAnswerPattern(name))) {
      refused += kCrLf + name;
      continue;
    }
    const fs::path folder = isIndex ? folder_.iaindex() : folder_.answers();
    fs::create_directories(folder, ec);
    fs::path target = findNoCase(folder, name);
    // Dropping a file onto the very file it would replace copies nothing.
    if (!target.empty() && fs::equivalent(target, file, ec)) continue;  // dropped from its own folder
    // The replace question defaults to No, and any answer but Yes keeps the existing file.
    if (!target.empty() &&
        ui_.message("Replace File?",
                    "A file named " + target.filename().string() + " is already in " + folder.string() + "/." +
                        kCrLf2 + "Replace it with " + file.string() + "?",
                    Icon::Warning, Buttons::YesNo, Answer::No) != Answer::Yes)
      continue;
    // An existing file keeps its name and case; otherwise the dropped file's name is used.
    if (target.empty()) target = folder / name;
    if (const auto why = copyFileWhole(file, target)) {
      ui_.message("File Not Copied", file.string() + ": " + *why, Icon::Warning);
      continue;
    }
    if (isIndex) {
      indexDropped = true;
      const std::string entry = target.filename().string();
      bool listed = false;
      // The listed check ignores case, which keeps box 2 free of duplicates; "none" is put back
      // first if the list was empty.
      for (const auto& e : state.references) listed = listed || equalsNoCase(e, entry);
      if (state.references.empty()) state.references.push_back("none");
      if (!listed) state.references.push_back(entry);
    }
  }
  // Box 2's files are read from IAINDEX again, where the dropped file lies.
  if (indexDropped) run.referenceFolder.clear();
  // Exports become answer files as with Load Ans's import, which asks before
  // it replaces one and says what it wrote.
  std::vector<std::string> imported;
  for (const fs::path& file : exports)
    for (auto& name : importForLoadAns(folder_, ui_, file)) imported.push_back(std::move(name));
  // This is also called with an empty list; selectImported then only reads box 1 again.
  selectImported(imported);
  if (!refused.empty())
    ui_.message("Not an Answer or Index File",
                std::string("Only answer files (.ANS), item analysis index files (.IAI) and other tools' exports "
                            "(.csv, .tsv, .txt) can be dropped on boxes 1 and 2.  Not copied:") +
                    kCrLf + refused.substr(std::string(kCrLf).size()),
                Icon::Information);
}

// --- Keys ---

void Desktop::functionKey(int number) {
  switch (number) {
    case 1:
      windows_.help();
      break;
    case 2:
      ui_.message("View and Edit", viewAndEditText(custom), Icon::Information);
      break;
    case 3:
      // lastResults stays empty until a run has produced results, so a message explains the steps
      // instead.
      if (!lastResults) {
        ui_.message("No Results Yet",
                    "Select (1) Answer File(s) and click (3) Process.  F3 then shows the charts of the run and "
                    "the questions flagged for a look.",
                    Icon::Information);
      } else {
        windows_.showResults(*lastResults);
      }
      break;
    case 5: {
      // The busy state covers the dialog and the reload of the options.
      ui_.busy(true);
      // The mode before the dialog is kept so that the message area speaks only when F5 actually
      // changed the demonstration; the new mode takes effect at the next start.
      const int demoBefore = options.demoMode;
      {
        OptionsDialog dialog(folder_, ui_, viewActiveOnly);
        windows_.options(dialog);
      }
      loadOptions();
      setCaption(kProgramName);
      if (options.demoMode != demoBefore) showMessageArea(demonstrationChangedText(options.demoMode));
      ui_.busy(false);
      break;
    }
    case 7:
      ui_.message("About " + std::string(kProgramName), aboutText(folder_), Icon::Information);
      break;
    case 8:
      ui_.message("Support", supportText(), Icon::Information);
      break;
    default:
      break;
  }
}

}  // namespace veltrane
