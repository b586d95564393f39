// Delete, Keep, Exit, Load Ans and Load Ref of the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/desktop.h"
#include "scripted_windows.h"
#include "core/program_end.h"
#include "temp_folder.h"
#include "scripted_ui.h"
#include "recording_starter.h"

namespace veltrane {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

// The message texts join paragraphs with CR LF, so every expected text must use it exactly.
const std::string CRLF = "\r\n";

// Each test starts from a temporary app folder that has a writer program named in CustomS.INI and
// one file each in ANSWERS, IAINDEX and RESULTS.
class CommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // An empty file is enough, because the INI line only has to name a path that exists.
    tmp.writeText("bin/writer", "");
    tmp.writeLines("CustomS.INI", {"WordPro=" + (tmp.path() / "bin/writer").string() + " ;"});
    tmp.writeText("ANSWERS/206A.ANS", "answers");
    tmp.writeText("IAINDEX/206A.IAI", "index");
    tmp.writeText("RESULTS/OptRel.txt", "report");
    desktop.startUp("");
    // Start-up may show messages; clearing them lets each test count only the messages its own
    // commands produce.
    ui.messages.clear();
    ui.events.clear();
  }
  std::string root() const { return tmp.path().string(); }
  // Returns the position in the results box, or -1 when the name is absent; tests use it to select
  // a file and to check a refresh.
  int resultsIndexOf(const std::string& name) const {
    const auto& files = desktop.state.resultsFiles;
    auto it = std::find(files.begin(), files.end(), name);
    return it == files.end() ? -1 : static_cast<int>(it - files.begin());
  }

  // Members are built in declaration order, so tmp, ui, starter and windows exist before desktop
  // takes them in its constructor.
  TempFolder tmp;
  ScriptedUi ui;
  RecordingStarter starter;
  ScriptedWindows windows;
  Desktop desktop{AppFolder(tmp.path()), ui, starter, windows};
};

// --- Delete ---

TEST_F(CommandsTest, DeleteWithNothingSelectedGivesAdviceAndDeletesNothing) {
  // With no results file selected, Delete only explains where other files can be removed and
  // leaves every file in place.
  desktop.deleteResults();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Delete?");
  EXPECT_EQ(ui.messages[0].icon, Icon::Information);
  EXPECT_EQ(ui.messages[0].text,
            "No Results File Selected to Delete." + CRLF + CRLF +
                "Use the file manager to delete answer (ANS) and item analysis index (IAI) files.  "
                "Or move the file to another location.  Or rename the file." +
                CRLF + CRLF +
                "Deleted IAI files can only be recreated manually if they are needed later as the answer options are "
                "always randomized when the test generator makes a new test file.");
  EXPECT_TRUE(tmp.exists("RESULTS/OptRel.txt"));
}

TEST_F(CommandsTest, DeleteAsksThenDeletesTheSelectedResultsFile) {
  desktop.resultsClicked(resultsIndexOf("OptRel.txt"));
  // ui.answers queues the replies to the coming questions in order. Cancel must leave the file
  // where it is.
  ui.answers = {Answer::Cancel};
  desktop.deleteResults();
  EXPECT_TRUE(tmp.exists("RESULTS/OptRel.txt"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "OptRel.txt");
  // The question and where the file goes stand in the text (titles are hidden on some desktops).
  EXPECT_EQ(ui.messages[0].text,
            "Delete OptRel.txt?  It goes to the trash, from where the file manager can restore it.");
  EXPECT_EQ(ui.messages[0].icon, Icon::Question);
  EXPECT_EQ(ui.messages[0].buttons, Buttons::OkCancel);

  ui.answers = {Answer::Ok};
  desktop.deleteResults();
  // After Ok, the file is gone, the results box is read again and the selection falls back to -1.
  EXPECT_FALSE(tmp.exists("RESULTS/OptRel.txt"));
  EXPECT_EQ(resultsIndexOf("OptRel.txt"), -1) << "box 3 is refreshed";
  EXPECT_EQ(desktop.state.resultsIndex, -1);
  // Two messages are the two delete questions: a successful delete adds no message of its own.
  EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(CommandsTest, DeleteOfAFileAlreadyGoneSaysSo) {
  desktop.resultsClicked(resultsIndexOf("OptRel.txt"));
  // The file disappears after it was selected, so deleteResults finds nothing; its second message
  // reports that, and the refreshed box is empty.
  fs::remove(tmp.path() / "RESULTS/OptRel.txt");
  desktop.deleteResults();
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].title, "Deleted?");
  EXPECT_EQ(ui.messages[1].text, "No OptRel.txt Results File Found");
  EXPECT_TRUE(desktop.state.resultsFiles.empty());
}

// --- Keep ---

TEST_F(CommandsTest, KeepCutsTheNameToEightCharactersAndCopiesEverything) {
  // "ABCDEFGHIJ" is cut to its first eight characters, "ABCDEFGH", and the files of all three
  // boxes are copied flat into that folder.
  ui.inputs = {std::string("ABCDEFGHIJ")};
  desktop.shell.resultsUnkept = true;
  desktop.keep();
  ASSERT_EQ(ui.prompts.size(), 1u);
  EXPECT_EQ(ui.prompts[0],
            "Please enter the folder name (8 characters maximum) in which to keep all the files showing in the "
            "answers, reference and results boxes.  A new folder will be appended to the path: " +
                root() + "/KEEP/.  Files in an old folder will be overwritten by files of the same name. ");
  EXPECT_EQ(tmp.readText("KEEP/ABCDEFGH/206A.ANS"), "answers");
  EXPECT_EQ(tmp.readText("KEEP/ABCDEFGH/206A.IAI"), "index");
  EXPECT_EQ(tmp.readText("KEEP/ABCDEFGH/OptRel.txt"), "report");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "KEEP/ABCDEFGH/");
  // The list follows the box order (answers, index, results), one name per line after a blank
  // line.
  EXPECT_EQ(ui.messages[0].text, "List of Files: \n\n206A.ANS\n206A.IAI\nOptRel.txt\n");
  EXPECT_EQ(ui.messages[0].icon, Icon::Information);
  // A completed Keep clears resultsUnkept, which is the flag Exit checks before offering to keep.
  EXPECT_FALSE(desktop.shell.resultsUnkept);
}

TEST_F(CommandsTest, KeepTwiceWithTheSameNameAsksTheSecondTime) {
  ui.inputs = {std::string("run1")};
  // The first Keep into a new name asks no question.
  desktop.keep();
  EXPECT_EQ(ui.count("Duplicate Folder Name"), 0);

  tmp.writeText("RESULTS/OptRel.txt", "newer report");
  ui.messages.clear();
  ui.inputs = {std::string("run1")};
  // No to the duplicate question must leave the old copy and keep resultsUnkept set.
  ui.answers = {Answer::No};
  desktop.shell.resultsUnkept = true;
  desktop.keep();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Duplicate Folder Name");
  EXPECT_EQ(ui.messages[0].icon, Icon::None);
  EXPECT_EQ(ui.messages[0].buttons, Buttons::YesNo);
  EXPECT_EQ(ui.messages[0].text,
            "Do you want to add to (and overwrite the old files with the same names) in run1?  " + CRLF + CRLF +
                "If not, answer NO, and change the name run1.");
  EXPECT_EQ(tmp.readText("KEEP/run1/OptRel.txt"), "report") << "No leaves the folder untouched";
  EXPECT_TRUE(desktop.shell.resultsUnkept);

  ui.inputs = {std::string("run1")};
  // Yes overwrites the kept report with the newer one and only then clears resultsUnkept.
  ui.answers = {Answer::Yes};
  desktop.keep();
  EXPECT_EQ(tmp.readText("KEEP/run1/OptRel.txt"), "newer report");
  EXPECT_FALSE(desktop.shell.resultsUnkept);
}

TEST_F(CommandsTest, KeepIntoAnExistingEmptyFolderAsksNothing) {
  // A folder that exists but is empty is treated like a new name.
  fs::create_directories(tmp.path() / "KEEP/empty");
  ui.inputs = {std::string("empty")};
  desktop.keep();
  EXPECT_EQ(ui.count("Duplicate Folder Name"), 0);
  EXPECT_TRUE(tmp.exists("KEEP/empty/206A.ANS"));
}

TEST_F(CommandsTest, KeepWithAnEmptyAnswerOrCancelDoesNothing) {
  // An empty answer and a cancelled prompt (nullopt) are both ignored. The is_empty check also
  // shows that the KEEP folder exists after start-up.
  ui.inputs = {std::string(""), std::nullopt};
  desktop.shell.resultsUnkept = true;
  desktop.keep();
  desktop.keep();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(fs::is_empty(tmp.path() / "KEEP"));
  EXPECT_TRUE(desktop.shell.resultsUnkept);
}

// A Keep name is one plain folder below KEEP; anything else copies nothing.
TEST_F(CommandsTest, KeepRefusesNamesThatAreNotPlainFolderNames) {
  // The names cover a parent step, a separator, a leading dot, "..", an embedded ".." and a
  // control character.
  for (const std::string& name : std::vector<std::string>{"../out", "a/b", ".hidden", "..", "a..b", "tab\tname"}) {
    ui.messages.clear();
    ui.inputs = {name};
    desktop.keep();
    // The error quotes the name after the eight-character cut, as Keep would use it.
    const std::string cut = name.substr(0, 8);
    ASSERT_EQ(ui.messages.size(), 1u) << name;
    EXPECT_EQ(ui.messages[0].title, "Folder Error") << name;
    EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
    EXPECT_EQ(ui.messages[0].text, "Error:  22  The name  " + cut + "  can not be used as a folder name.") << name;
  }
  EXPECT_TRUE(fs::is_empty(tmp.path() / "KEEP"));
  // Nothing may be written outside KEEP, for example through "../out".
  EXPECT_FALSE(tmp.exists("out"));
}

TEST_F(CommandsTest, KeepIntoANameTakenByAFileIsAFolderError) {
  // A plain file named "taken" occupies the folder name; Keep reports a Folder Error and the
  // file's content stays the same.
  tmp.writeText("KEEP/taken", "a file");
  ui.inputs = {std::string("taken")};
  desktop.keep();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Folder Error");
  EXPECT_EQ(tmp.readText("KEEP/taken"), "a file");
}

// --- Exit ---

TEST_F(CommandsTest, ExitWithUnkeptResultsOffersKeepAndStaysOpen) {
  // Yes to the keep offer leads to the Keep prompt, answered "lesson". exitProgram then returns
  // without ending the program.
  desktop.shell.resultsUnkept = true;
  ui.answers = {Answer::Yes};
  ui.inputs = {std::string("lesson")};
  EXPECT_NO_THROW(desktop.exitProgram());
  ASSERT_GE(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "KEEP FILES NOW?");
  EXPECT_EQ(ui.messages[0].buttons, Buttons::YesNo);
  EXPECT_EQ(ui.messages[0].text,
            "KEEP (archive) the answers and results files NOW?  The test scoring program has produced these two "
            "sets of files. " +
                CRLF + CRLF +
                "If later you make changes in these files, click KEEP to archive again (new overwrites old unless you "
                "change the folder name). ");
  EXPECT_TRUE(tmp.exists("KEEP/lesson/OptRel.txt"));
  EXPECT_FALSE(desktop.shell.resultsUnkept);

  // After that Keep, Exit no longer asks to keep.
  ui.messages.clear();
  ui.answers = {Answer::No};
  // Ending the program is signalled by throwing ProgramEnd, which lets the test go on after Exit.
  EXPECT_THROW(desktop.exitProgram(), ProgramEnd);
  EXPECT_EQ(ui.count("KEEP FILES NOW?"), 0);
}

TEST_F(CommandsTest, ExitAnsweredNoDeletesOnlyTheTopicFiles) {
  // Two No replies: the first declines Keep, the second declines emptying the processing folders.
  desktop.shell.resultsUnkept = true;
  for (const char* topic : {"STOPIC1H.TXT", "Topic1.txt", "topic1h.txt", "Topic1R.TXT", "Topic2h.txt", "Topic2r.txt"})
    tmp.writeText(topic, "t");
  // Topic3r.txt is not among the names Exit removes, so it must survive.
  tmp.writeText("Topic3r.txt", "not a topic file of Exit");
  ui.answers = {Answer::No, Answer::No};
  try {
    desktop.exitProgram();
    FAIL() << "Exit ends the program";
  } catch (const ProgramEnd& end) {
    // Declining both questions still ends the program, with code 0.
    EXPECT_EQ(end.code, 0);
  }
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].title, "Delete all files in  " + root() + "/  Processing Folders?");
  EXPECT_EQ(ui.messages[1].text,
            "Delete all files in the processing folders of  " + root() +
                "/  (ANSWERS, IAINDEX, RESULTS, PRINTOUT, SCANNER, RDXTEMP) and leave no part of your test data "
                "(except in the KEEP folder) on this machine?  The files go to the trash.");
  EXPECT_EQ(ui.messages[1].icon, Icon::Warning);
  EXPECT_EQ(ui.messages[1].defaultAnswer, Answer::No);
  for (const char* topic : {"STOPIC1H.TXT", "Topic1.txt", "topic1h.txt", "Topic1R.TXT", "Topic2h.txt", "Topic2r.txt"})
    EXPECT_FALSE(tmp.exists(topic)) << topic;
  EXPECT_TRUE(tmp.exists("Topic3r.txt"));
  EXPECT_TRUE(tmp.exists("ANSWERS/206A.ANS"));
  EXPECT_TRUE(tmp.exists("RESULTS/OptRel.txt"));
}

TEST_F(CommandsTest, ExitEmptiesTheSixFoldersOnlyAfterBothConfirmations) {
  // The extra files sit in the processing folders, inside a KEEP subfolder, in VTNTEMP, in a
  // RESULTS subfolder and at the root.
  for (const char* f : {"SCANNER/206A.TXT", "PRINTOUT/p.txt", "RDXTEMP/w.txt", "KEEP/old/OptRel.txt",
                        "VTNTEMP/moved.ANS", "RESULTS/sub/inner.txt", "PXOpt.INI"})
    tmp.writeText(f, "x");

  // resultsUnkept is not set, so the first question is the folder clean-up (Yes) and the second is
  // the confirmation (Cancel).
  ui.answers = {Answer::Yes, Answer::Cancel};
  EXPECT_THROW(desktop.exitProgram(), ProgramEnd);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].title, "CONFIRM File Deletion?");
  EXPECT_EQ(ui.messages[1].buttons, Buttons::OkCancel);
  EXPECT_EQ(ui.messages[1].defaultAnswer, Answer::Cancel);
  EXPECT_EQ(ui.messages[1].text, "Files in the KEEP folder at  " + root() +
                                     "/  cannot be deleted as they are held in subfolders (if you saved anything to "
                                     "KEEP).  Manually delete any folders in KEEP." + CRLF + CRLF +
                                     "Delete the files in the processing folders now?");
  // Cancel at the confirmation deletes nothing, yet the program still ends.
  EXPECT_TRUE(tmp.exists("ANSWERS/206A.ANS")) << "Cancel deletes nothing";

  ui.messages.clear();
  ui.answers = {Answer::Yes, Answer::Ok};
  EXPECT_THROW(desktop.exitProgram(), ProgramEnd);
  for (const char* f : {"ANSWERS/206A.ANS", "IAINDEX/206A.IAI", "RESULTS/OptRel.txt", "SCANNER/206A.TXT",
                        "PRINTOUT/p.txt", "RDXTEMP/w.txt"})
    EXPECT_FALSE(tmp.exists(f)) << f;
  // Only top-level files of the six folders go: subfolders, KEEP, VTNTEMP and root files stay.
  for (const char* f : {"KEEP/old/OptRel.txt", "VTNTEMP/moved.ANS", "RESULTS/sub/inner.txt", "PXOpt.INI"})
    EXPECT_TRUE(tmp.exists(f)) << f;
}

// --- Load Ans and Load Ref ---

TEST_F(CommandsTest, LoadAnsOpensItsDialogAndRefreshesBoxOne) {
  tmp.writeText("disk/206B.ANS", "b");
  // The scripted dialog accepts the disk folder, which holds 206B.ANS.
  windows.onAnswerPath = [&](AnswerPathDialog& dialog) { dialog.ok(root() + "/disk"); };
  desktop.loadAnswers();
  EXPECT_EQ(windows.answerPathOpened, 1);
  EXPECT_EQ(desktop.state.answerFiles, (std::vector<std::string>{"206A.ANS", "206B.ANS"}));
  // Loading answers must start no outside program.
  EXPECT_TRUE(starter.started.empty());
}

// Load Ans in the scanner demonstrations: app_demonstrations_test.cpp.

TEST_F(CommandsTest, LoadRefPutsTheMatchingIndexFileIntoBoxTwo) {
  tmp.writeText("disk/206A.IAI", "i");
  // Entry 1 is selected before loading, so the test can see whether Cancel keeps the selection.
  desktop.referenceClicked(1);
  windows.onReferencePath = [&](ReferencePathDialog& dialog) { EXPECT_TRUE(dialog.ok(root() + "/disk/")); };
  desktop.loadReference();
  // Box 2 gets "none" and the index file matching the answer file, shown with a lowercase
  // extension, and the chosen folder is remembered.
  EXPECT_EQ(desktop.state.references, (std::vector<std::string>{"none", "206A.iai"}));
  EXPECT_EQ(desktop.run.referenceFolder, root() + "/disk/");

  // Cancel changes nothing.
  windows.onReferencePath = nullptr;
  desktop.state.referenceIndex = 1;
  desktop.loadReference();
  EXPECT_EQ(desktop.state.referenceIndex, 1);
}

// --- The desktop trash ---

// Delete and Exit's clean-up hand files to moveToTrash instead of deleting
// them; a file the trash refuses stays, and Delete says so.
TEST_F(CommandsTest, DeleteAndExitMoveFilesToTheTrash) {
  std::vector<std::string> trashed;
  bool refuse = false;
  // The stub records each path relative to the temp folder and copies the file into Trash/ before
  // removing it. Setting refuse makes it fail instead.
  desktop.moveToTrash = [&](const fs::path& file) {
    if (refuse) return false;
    trashed.push_back(file.lexically_relative(tmp.path()).string());
    tmp.writeText("Trash/" + file.filename().string(), TempFolder::readFile(file));
    fs::remove(file);
    return true;
  };
  desktop.resultsClicked(resultsIndexOf("OptRel.txt"));
  ui.answers = {Answer::Ok};
  desktop.deleteResults();
  EXPECT_EQ(trashed, std::vector<std::string>{"RESULTS/OptRel.txt"});
  EXPECT_EQ(tmp.readText("Trash/OptRel.txt"), "report");
  // One message only, the delete question: moving a file to the trash adds no message.
  EXPECT_EQ(ui.messages.size(), 1u);

  tmp.writeText("RESULTS/OptDis.txt", "kept by the trash");
  // The box is read again so that the newly written OptDis.txt can be selected.
  desktop.refreshResultsList();
  desktop.resultsClicked(resultsIndexOf("OptDis.txt"));
  refuse = true;
  ui.answers = {Answer::Ok};
  desktop.deleteResults();
  EXPECT_EQ(tmp.readText("RESULTS/OptDis.txt"), "kept by the trash");
  ASSERT_EQ(ui.messages.back().title, "Not Deleted");
  // A refused move leaves the file where it is and names its full path.
  EXPECT_EQ(ui.messages.back().text, root() + "/RESULTS/OptDis.txt could not be moved to the trash; it is still there.");

  refuse = false;
  trashed.clear();
  ui.answers = {Answer::Yes, Answer::Ok};
  EXPECT_THROW(desktop.exitProgram(), ProgramEnd);
  // Sorted because the test does not depend on the order of the clean-up; OptRel.txt was trashed
  // earlier, so three files remain.
  std::sort(trashed.begin(), trashed.end());
  EXPECT_EQ(trashed, (std::vector<std::string>{"ANSWERS/206A.ANS", "IAINDEX/206A.IAI", "RESULTS/OptDis.txt"}));
  EXPECT_EQ(tmp.readText("Trash/206A.ANS"), "answers");
}

// --- Drag and drop onto boxes 1 and 2 ---

TEST_F(CommandsTest, DroppedFilesAreCopiedIntoTheirFolders) {
  tmp.writeText("desk/Quiz3.ans", "quiz 3");
  tmp.writeText("desk/Quiz3.IAI", "quiz 3 index");
  tmp.writeText("desk/notes.odt", "n");
  tmp.writeText("desk/scores.xlsx", "c");
  desktop.run.referenceFolder = root() + "/disk/";
  // The drop mixes an answer file, an index file with an upper-case extension, two other file
  // types and a folder.
  desktop.dropFiles({tmp.path() / "desk/Quiz3.ans", tmp.path() / "desk/Quiz3.IAI", tmp.path() / "desk/notes.odt",
                     tmp.path() / "desk/scores.xlsx", tmp.path() / "desk"});
  EXPECT_EQ(tmp.readText("ANSWERS/Quiz3.ans"), "quiz 3");
  EXPECT_EQ(tmp.readText("IAINDEX/Quiz3.IAI"), "quiz 3 index");
  EXPECT_TRUE(tmp.exists("desk/Quiz3.ans")) << "a copy, not a move";
  EXPECT_EQ(desktop.state.answerFiles, (std::vector<std::string>{"206A.ANS", "Quiz3.ans"}));
  EXPECT_EQ(desktop.state.references, (std::vector<std::string>{"none", "206A.iai", "Quiz3.IAI"}));
  // The reference folder is reset so that box 2 lists IAINDEX, which now holds the dropped index
  // file.
  EXPECT_EQ(desktop.run.referenceFolder, "") << "box 2 reads IAINDEX again, where the file now is";
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Not an Answer or Index File");
  // Rejected entries are listed in drop order, each after a CR LF, the folder included.
  EXPECT_EQ(ui.messages[0].text,
            "Only answer files (.ANS), item analysis index files (.IAI) and other tools' exports (.csv, .tsv, .txt) "
            "can be dropped on boxes 1 and 2.  Not copied:" + CRLF + "notes.odt" + CRLF + "scores.xlsx" + CRLF + "desk");
}

// A file of the same name (in any case) is replaced only after Yes.
TEST_F(CommandsTest, ADroppedFileReplacesOneOfTheSameNameOnlyAfterYes) {
  tmp.writeText("desk/206a.ans", "newer answers");
  // 206a.ans differs from 206A.ANS only in case. With no reply queued, the question goes
  // unanswered and the old content stays.
  desktop.dropFiles({tmp.path() / "desk/206a.ans"});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Replace File?");
  EXPECT_EQ(ui.messages[0].buttons, Buttons::YesNo);
  EXPECT_EQ(ui.messages[0].defaultAnswer, Answer::No);
  EXPECT_EQ(ui.messages[0].text, "A file named 206A.ANS is already in " + root() + "/ANSWERS/." + CRLF + CRLF +
                                     "Replace it with " + root() + "/desk/206a.ans?");
  EXPECT_EQ(tmp.readText("ANSWERS/206A.ANS"), "answers");

  ui.answers = {Answer::Yes};
  desktop.dropFiles({tmp.path() / "desk/206a.ans"});
  EXPECT_EQ(tmp.readText("ANSWERS/206A.ANS"), "newer answers");
  // The replacement keeps the existing name 206A.ANS, so box 1 still holds one entry.
  EXPECT_EQ(desktop.state.answerFiles, std::vector<std::string>{"206A.ANS"});

  // Dropped from its own folder: nothing to do, nothing asked.
  ui.messages.clear();
  // A file dropped from ANSWERS itself is already in place: no copy and no question.
  desktop.dropFiles({tmp.path() / "ANSWERS/206A.ANS"});
  EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace veltrane
