// The desktop program without its toolkit: the start-up sequence, the state
// of the main window (Mtf1) and every command and key. The Qt window shows
// MainWindowState and forwards each event to Desktop; it decides nothing.
//
// Every message goes through the Ui; outside programs start through the
// ProgramStarter; the modal windows open through Windows. "The program ends"
// is ProgramEnd, which only the application level catches.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/options_dialog.h"
#include "app/path_dialogs.h"
#include "app/program_starter.h"
#include "app/results_view.h"
#include "bank/bank.h"
#include "core/analysis_run.h"
#include "core/app_folder.h"
#include "core/settings.h"
#include "core/ui.h"
#include "core/restart_argument.h"
#include "run/process.h"

namespace veltrane {

extern const char* const kProgramName;      // "Veltrane"
extern const char* const kProgramVersion;   // "0.1.0"
extern const char* const kPathLabelText;    // "Path to file."
extern const char* const kInfoLabelText;    // "File size, date, and time."

// The modal windows. Each call returns when its window has closed; the window
// drives the model it is given.
class Windows {
public:
  virtual ~Windows() = default;
  virtual void help() = 0;                                    // Help1
  virtual void options(OptionsDialog& dialog) = 0;            // Ini1
  virtual void answerPath(AnswerPathDialog& dialog) = 0;      // ANS1
  virtual void referencePath(ReferencePathDialog& dialog) = 0;  // IAI1
  // The built-in viewer on a text file (not modal). Returns false when there
  // is none, as in a program without windows.
  virtual bool viewFile(const std::filesystem::path& file) {
    (void)file;
    return false;
  }
  // The results view of the last run (not modal; a second call shows the new
  // view in the same window). Returns false when there is none.
  virtual bool showResults(const ResultsView& view) {
    (void)view;
    return false;
  }
};

// What the main window shows. Lists are 0-based like the controls.
struct MainWindowState {
  std::string caption;
  std::vector<std::string> answerFiles;      // File1, box 1
  std::vector<bool> answerSelected;          // same length as answerFiles
  std::vector<std::string> references;       // List1, box 2
  int referenceIndex = -1;                   // -1: nothing selected
  std::vector<std::string> resultsFiles;     // File2, box 3
  int resultsIndex = -1;
  std::string answerPath, answerInfo;        // Label8, Label9
  std::string referencePath, referenceInfo;  // Label10, Label11
  std::string resultsPath, resultsInfo;      // Label12, Label13
  std::string instruction;                   // Label7
  bool processEnabled = false;               // Command1(0)
  bool loadRefEnabled = false;               // Command1(1)
  bool messageAreaVisible = false;           // Picture1
  std::string messageArea;
};

class Desktop {
public:
  Desktop(AppFolder folder, Ui& ui, ProgramStarter& starter, Windows& windows);

  // The start-up sequence up to the first showing of the main window.
  // `commandLine` is the program's arguments joined by blanks. A new program
  // folder (none of ANSWERS, IAINDEX, RESULTS and KEEP there yet) without a
  // PXOpt.INI gets the options file that comes with the program before the
  // options are read.
  void startUp(const std::string& commandLine);

  // --- Lists ---
  void refreshAnswerList();        // box 1 afresh; selections kept by name
  void fillReferenceList();        // box 2: "none" and at most one index file
  void clearReferenceList();       // box 2: "none" only
  void refreshResultsList();       // box 3 afresh; the selection kept by name
  void setAnswerSelected(const std::vector<bool>& selected);
  // Box 1 after an import (Load Ans's "Import an Export...", a dropped export):
  // read afresh with exactly the answer files the import wrote selected, so
  // that Process scores them and nothing chosen before; the green area says
  // what comes next. With no names only the list is read afresh.
  void selectImported(const std::vector<std::string>& names);
  // Single clicks: the selection and the labels under the box.
  void answerClicked(int index);
  void referenceClicked(int index);
  void resultsClicked(int index);
  // Double clicks: view or edit. The item analysis files beside a report
  // (.html, .csv, .xlsx, .json) open with the desktop's opener, so the HTML
  // report reaches the browser; reports stay with the word processor.
  void answerDoubleClicked(int index);
  void referenceDoubleClicked(int index);
  void resultsDoubleClicked(int index);
  // Files dragged onto box 1 or 2: answer files (*.ANS*) are copied into
  // ANSWERS, index files (*.IAI) into IAINDEX and listed in box 2. A file of
  // the same name there is replaced only after "Replace File?" is answered
  // Yes. Other tools' exports (isImportCandidate) are imported into ANSWERS
  // as Load Ans's "Import an Export..." does (asking before a file of the
  // same name is replaced) and the answer files they gave are selected
  // (selectImported).
  // Other files are refused with one message naming them.
  void dropFiles(const std::vector<std::filesystem::path>& files);

  // --- Keys: F1, F2, F3, F5, F7 and F8 act; every other key does nothing.
  // F3 shows the results view of the last Process run. ---
  void functionKey(int number);

  // --- Commands (Command1(0) .. Command1(6)) ---
  // Process; after a run, the item analysis of the Export option is written
  // beside the report through the same path as `veltrane process --export`
  // (a failed file is named with its reason; the report stays), and the
  // results view is prepared for F3.
  void process();
  void loadReference();
  void loadAnswers();
  void deleteResults();
  void exitProgram();
  void keep();
  void select() {}

  // --- Regrading from the results view (F3), on the last Process run ---
  // The decisions belong to the run's first answer file (its decisions file
  // in ANSWERS, the one `veltrane regrade` writes). Each action asks what it
  // needs through the Ui (the letters, then an optional reason; Cancel stops
  // it), records the decision, runs the same Process again without monitor
  // or messages, writes the report and the Export option's files again in
  // place, and renews lastResults with `change` set. When the decision cannot
  // apply, or the run again fails, a message says why, the decisions file is
  // as it was and false is returned. A new decision replaces the one of the
  // same kind on the same question.
  // `run` is the ResultsView::run the choice was made on: after another
  // Process run the action is refused with a message, as its question may be
  // another one now.
  bool acceptAlso(int run, int question);
  bool creditEveryone(int run, int question);
  bool dropQuestion(int run, int question);
  bool changeKey(int run, int question);
  // Undo takes a decision out of the file, however it was made (here, on
  // the command line or by hand): the question's latest one, or the one at
  // `index` of lastResults->decisions.
  bool undoQuestion(int run, int question);
  bool undoDecision(int run, std::size_t index);

  // --- The item bank ---
  // The bank's file or postgresql:// address; "" for bank.sqlite in the
  // program folder, as `veltrane bank` uses.
  std::string bankLocation;
  // "Record in the bank": each Process run is recorded (recordLastRun) and
  // the message area says what was recorded or why not. On from the start
  // when the program folder has a bank.
  bool recordInBank = false;
  std::string bankWhere() const;
  // Records the last Process run's answer files as `veltrane bank record`
  // does (a missing bank file is made). Returns what was recorded or why not;
  // "" before the first run.
  std::string recordLastRun();
  // The last run's test as the bank knows it: each item's question with its
  // administrations (Bank::questionHistory), by item number. Empty before a
  // run, without a bank, for a test it does not know, or when it cannot be
  // opened.
  std::map<int, std::vector<bank::HistoryRow>> lastRunHistory();

  // --- Pieces the demonstrations use ---
  void setCaption(const std::string& name);
  void showMessageArea(const std::string& text);  // cleared, then written
  void setManualInstruction();
  // Reads PXOpt.INI; with the file present the manual instruction comes back.
  void loadOptions();

  MainWindowState state;
  OptionSettings options;
  CustomSettings custom;
  ShellState shell;
  AnalysisRun run;
  bool viewActiveOnly = false;  // the options dialog's view, kept between openings
  // The results view of the last Process run; none before the first run.
  std::optional<ResultsView> lastResults;
  // Where Delete and Exit's clean-up put files: the desktop program moves them
  // to the desktop trash and returns whether the file left its folder. Unset,
  // files are deleted.
  std::function<bool(const std::filesystem::path&)> moveToTrash;

  const AppFolder& folder() const { return folder_; }
  Ui& ui() { return ui_; }
  ProgramStarter& starter() { return starter_; }

private:
  bool checkFolders();
  // Opens `file` with `program` (kBuiltInViewer: the built-in viewer); when no
  // outside program can be started the built-in viewer takes over.
  void openFile(const std::string& program, const std::filesystem::path& file);
  // Moves a file out of a process folder (moveToTrash, else deleted).
  // Returns whether it is gone.
  bool removeFile(const std::filesystem::path& file);
  std::vector<std::string> selectedAnswerFiles() const;
  // After a run: the Export option's files beside the report, lastResults,
  // box 3 read afresh with the report selected. Returns the report's name.
  std::string finishRun(const ProcessOutcome& outcome);
  // With `added` (a new decision), asks for its reason first (Cancel: false);
  // then records the edit and runs again.
  bool regrade(int question, const std::string& what,
               const std::function<void(std::vector<RegradeDecision>&)>& edit, RegradeDecision* added);
  // The question as the actions need it; a message and null when there is no
  // run, the view is of an earlier run, the test has no such question, or
  // the weight line leaves it out.
  const QuestionRow* questionFor(int run, int question);
  // A new decision of today on `question` (letters: Accept's or Key's), added
  // as addDecision does, then regrade.
  bool decide(int question, RegradeDecision::Kind kind, const std::string& letters);

  std::optional<ProcessRequest> lastRequest_;
  std::string gradesSaid_;  // the last run's grade files and notes, for the message area ("" none)
  int processRuns_ = 0;  // Process runs of this session (a regrade's run again is none)
  std::optional<ItemAnalysis> lastAnalysis_;

  AppFolder folder_;
  Ui& ui_;
  ProgramStarter& starter_;
  Windows& windows_;
};

// The texts of the function keys.
std::string viewAndEditText(const CustomSettings& custom);
std::string supportText();
std::string aboutText(const AppFolder& folder);  // F7: version, licence, program folder
// The message area after F5 changed Demo1: the change takes effect at the next start.
std::string demonstrationChangedText(int demoMode);
std::string captionFor(const std::string& name, const OptionSettings& options);

}  // namespace veltrane
