// Start-up, the lists and labels of the main window, viewing, the site file
// and the function keys.
#include "app/desktop.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <sstream>

#include "app/file_lists.h"
#include "app/menu_folder.h"
#include "app/options_file.h"
#include "scripted_windows.h"
#include "app/site_file.h"
#include "core/program_end.h"
#include "core/text.h"
#include "temp_folder.h"
#include "scripted_ui.h"
#include "recording_starter.h"

namespace veltrane {
namespace {

// A key and four students: enough for a whole run.
constexpr const char* kSmallClass =
    "999000111 ABCDE\r\nS01       ABCDE\r\nS02       ABCDA\r\nS03       ABCAA\r\nS04       AAAAA\r\n";

using testing::TempFolder;
namespace fs = std::filesystem;

// Message texts break their lines with CR LF, so every expected text that spans lines is built
// from this constant.
const std::string CRLF = "\r\n";

// Each test gets a program folder in a fresh temporary folder. The Desktop is built only on the
// first call of desktop(), so a test can first lay down answer, index, results and settings files
// and then let start-up read them.
class DesktopTest : public ::testing::Test {
protected:
  // Runs before every test. It leaves a site file whose word processor exists and diagnostics are
  // off, so start-up shows no message unless a test changes those files.
  void SetUp() override {
    // A word processor that exists, so that start-up has nothing to say about it.
    tmp.writeText("bin/writer", "");
    // The absolute path of the empty writer file. It is the value expected later as the
    // word-processor path, in started commands and in message texts.
    writer = (tmp.path() / "bin/writer").string();
    // Message1=0 keeps the diagnostics message off, as the settings-file cases show. The WordPro
    // path exists, so findWordProcessor keeps it without a message; the text after the semicolon
    // is a comment.
    tmp.writeLines("CustomS.INI", {"Message1=0 ;", "WordPro=" + writer + " ; the writer"});
    // A program folder used before: start-up lays no options file into it.
    fs::create_directories(tmp.path() / "KEEP");
  }
  // Builds the Desktop lazily with the fixture's ui, starter and windows. A test that needs other
  // windows assigns d itself before the first call. A test that calls d.reset() gets a new Desktop
  // that reads the folder again.
  Desktop& desktop() {
    if (!d) d = std::make_unique<Desktop>(AppFolder(tmp.path()), ui, starter, windows);
    return *d;
  }
  // The command line is empty by default. A non-empty one is shown when diagnostics are on, and it
  // keeps the options dialog from opening.
  void start(const std::string& commandLine = "") { desktop().startUp(commandLine); }
  // Expected folder paths are built from this root plus "/" and the subfolder name.
  std::string root() const { return tmp.path().string(); }

  // The members are destroyed in reverse order, so d goes first. The Desktop is gone before the
  // ui, starter, windows and folder it refers to.
  TempFolder tmp;
  std::string writer;
  // Records every message shown, and hands out scripted answers and busy events.
  ScriptedUi ui;
  // Records the argument list of each program start. It fails the next start when a failure has
  // been queued.
  RecordingStarter starter;
  // Counts how often the help and options windows open, and runs onOptions when the options dialog
  // opens.
  ScriptedWindows windows;
  std::unique_ptr<Desktop> d;
};

// The answer list keeps .ANS, .ans and .ANSI names in sorted order. It drops notes.txt and the
// name that begins with a dot.
TEST_F(DesktopTest, StartUpCreatesFoldersAndFillsTheThreeLists) {
  tmp.writeText("ANSWERS/206B.ans", "b");
  tmp.writeText("ANSWERS/206A.ANS", "a");
  tmp.writeText("ANSWERS/old.ANSI", "c");
  tmp.writeText("ANSWERS/notes.txt", "n");
  tmp.writeText("ANSWERS/.hidden.ANS", "h");
  tmp.writeText("IAINDEX/206B.IAI", "i");
  tmp.writeText("RESULTS/OptRel.txt", "r");
  tmp.writeText("RESULTS/Table41a.txt", "t");
  start();

  // KEEP already existed before start-up; the other three folders are created by it.
  for (const char* sub : {"ANSWERS", "IAINDEX", "RESULTS", "KEEP"}) EXPECT_TRUE(fs::is_directory(tmp.path() / sub));
  const MainWindowState& s = desktop().state;
  EXPECT_EQ(s.answerFiles, (std::vector<std::string>{"206A.ANS", "206B.ans", "old.ANSI"}));
  // There is one unselected flag for each listed answer file.
  EXPECT_EQ(s.answerSelected, std::vector<bool>(3, false));
  // 206A has no index file; 206B's is listed as name up to the point + "iai".
  EXPECT_EQ(s.references, (std::vector<std::string>{"none", "206B.iai"}));
  // Both results files are listed, whatever their names.
  EXPECT_EQ(s.resultsFiles, (std::vector<std::string>{"OptRel.txt", "Table41a.txt"}));
  // With no PXOpt.INI, the caption carries the same default that captionFor gives for
  // defaultOptionSettings().
  EXPECT_EQ(s.caption, "Veltrane (by Mastery Items First)");
  EXPECT_EQ(s.instruction, kManualInstructionText);
  EXPECT_TRUE(s.processEnabled);
  EXPECT_TRUE(s.loadRefEnabled);
  EXPECT_FALSE(s.messageAreaVisible);
  // These start texts stay until an entry is clicked.
  EXPECT_EQ(s.answerPath, "Path to file.");
  EXPECT_EQ(s.resultsInfo, "File size, date, and time.");
  // With no Viewer line in the site file, boxes 1 and 2 use kDefaultViewer.
  EXPECT_EQ(desktop().custom.viewerPath, kDefaultViewer);
  EXPECT_EQ(desktop().custom.wordProcessorPath, writer);
  EXPECT_TRUE(ui.messages.empty());
}

// Both answer files have an index file, yet the list holds "none" and only the first match in
// sorted order.
TEST_F(DesktopTest, ReferenceListTakesOnlyTheFirstAnswerFileWithAnIndexFile) {
  tmp.writeText("ANSWERS/206A.ANS", "a");
  tmp.writeText("ANSWERS/206B.ANS", "b");
  tmp.writeText("IAINDEX/206A.IAI", "i");
  tmp.writeText("IAINDEX/206B.IAI", "i");
  start();
  EXPECT_EQ(desktop().state.references, (std::vector<std::string>{"none", "206A.iai"}));
}

// A Desktop on the root folder is built directly, not through the fixture. Start-up shows one
// critical message and then throws ProgramEnd.
TEST_F(DesktopTest, StartingInTheRootEndsTheProgram) {
  Desktop rootDesktop(AppFolder("/"), ui, starter, windows);
  EXPECT_THROW(rootDesktop.startUp(""), ProgramEnd);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Missing Folder");
  EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
  EXPECT_EQ(ui.messages[0].text,
            "Veltrane is designed to run in a folder of its own, not in the root folder /.  " + CRLF + CRLF +
                "In the file manager, select a folder and create a new folder in it (for example Veltrane).  "
                "Then start the program there: veltrane --folder followed by the new folder." +
                CRLF + CRLF + "Or move or copy all parts from this location to the new folder.");
}

// A plain file named ANSWERS makes creating that folder fail. The error is reported once, and the
// remaining folders and controls are still set up.
TEST_F(DesktopTest, AFolderThatCannotBeCreatedIsReportedAndStartUpGoesOn) {
  tmp.writeText("ANSWERS", "a file where the folder should be");
  start();
  ASSERT_EQ(ui.count("Subdirectory Error"), 1);
  // The message joins an error number to the text with no separator, then names the folder that
  // failed.
  EXPECT_EQ(ui.messages[0].text, "Error:  17Please use the file manager to check that SubDirectory " + root() +
                                     "/ANSWERS exists.");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "KEEP"));
  EXPECT_TRUE(desktop().state.processEnabled);

  // The messages are cleared so that the check below sees only the second start-up.
  ui.messages.clear();
  Desktop second(AppFolder(tmp.path()), ui, starter, windows);
  // Once the blocking file is gone, the second start-up can create ANSWERS. The other folders
  // already exist, and no message is shown.
  fs::remove(tmp.path() / "ANSWERS");
  second.startUp("");
  EXPECT_TRUE(ui.messages.empty()) << "existing folders are no error";
}

// Message1=1 turns diagnostics on. Start-up then shows the raw command line in one message. For
// this command line the shell records a restart and keeps the text.
TEST_F(DesktopTest, DiagnosticsShowTheCommandLineAndTheRestartIsRecognised) {
  tmp.writeLines("CustomS.INI", {"Message1=1 ;", "WordPro=" + writer + " ;"});
  start("QWAbshl7");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Command$ (#1)");
  EXPECT_EQ(ui.messages[0].text, "QWAbshl7");
  EXPECT_TRUE(desktop().shell.restartedAfterConversion);
  EXPECT_EQ(desktop().shell.commandLine, "QWAbshl7");
}

// Only the [Optimize] header carries ".1", and only that section reaches the dialog. The lines
// that start with a semicolon are the other choices. Option 0 is Reliability and option 1 is
// Discrimination.
const std::vector<std::string> kActiveOptions = {
    "[Optimize].1              ; mode",
    " Optimize=Reliability",
    ";Optimize=Discrimination",
    "",
    "[Pages1234]",
    " Pages1234=All 4",
    "",
    "; end",
};

// The dialog opens during start-up. The choice made there is applied at once, so the caption
// already names it, and the options are left with no active section.
TEST_F(DesktopTest, ActiveSectionsOpenTheOptionsDialogBeforeTheListsAreFilled) {
  tmp.writeLines("PXOpt.INI", kActiveOptions);
  std::vector<std::string> listed;
  // Called when start-up opens the dialog. It records the listed sections, picks the second option
  // and confirms.
  windows.onOptions = [&](OptionsDialog& dialog) {
    listed = dialog.sections();
    dialog.chooseOption(1);
    dialog.ok();
  };
  start();
  EXPECT_EQ(windows.optionsOpened, 1);
  EXPECT_EQ(listed, std::vector<std::string>{"Optimize"}) << "only the active sections";
  EXPECT_EQ(desktop().options.optimize, "Discrimination");
  EXPECT_EQ(desktop().state.caption, "Veltrane (by Discrimination)");
  EXPECT_FALSE(desktop().options.hasActiveSections);
}

// Even with an active section in the file, a non-empty command line means start-up opens no
// dialog.
TEST_F(DesktopTest, ACommandLineKeepsTheOptionsDialogClosed) {
  tmp.writeLines("PXOpt.INI", kActiveOptions);
  start("QWAbshl7");
  EXPECT_EQ(windows.optionsOpened, 0);
}

// page1Rel alone gives a caption that ends in a blank. Once optimize is Discrimination, it is
// named instead of page1Rel.
TEST_F(DesktopTest, CaptionFollowsTheOptions) {
  OptionSettings o = defaultOptionSettings();
  EXPECT_EQ(captionFor("Veltrane", o), "Veltrane (by Mastery Items First)");
  o.page1Rel = "All Items in Order";
  EXPECT_EQ(captionFor("Veltrane", o), "Veltrane (by All Items in Order) ");
  o.optimize = "Discrimination";
  EXPECT_EQ(captionFor("Veltrane", o), "Veltrane (by Discrimination)");
}

// --- File information ---

void setModified(const fs::path& file, int year, int month, int day, int hour, int minute, int second) {
  // Builds a local time from the parts. A tm_isdst of -1 lets mktime decide whether daylight
  // saving applies.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  // The first entry is the access time and the second the modification time; both get the same
  // value.
  const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  // AT_FDCWD with the absolute path and flags 0 sets the times of the file itself. Because the
  // helper returns void, ASSERT can end the test on failure.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The format is a blank, the size, two blanks, then month/day/two-digit year and a 12-hour time
// with AM or PM. Minutes and seconds have two digits, while month, day and hour are not padded.
// For example, 13:05:07 on 2026-03-04 gives "3/4/26 1:05:07 PM", and 00:00:09 gives "12:00:09 AM".
TEST(FileInfoText, LengthWithLeadingBlankThenShortDateAndTime) {
  TempFolder tmp;
  tmp.writeText("f", std::string(2048, 'x'));
  const fs::path f = tmp.path() / "f";
  struct Case {
    int y, mo, d, h, mi, s;
    const char* expected;
  };
  const Case cases[] = {
      {2026, 3, 4, 13, 5, 7, " 2048  3/4/26 1:05:07 PM"},
      {2009, 12, 25, 0, 0, 9, " 2048  12/25/09 12:00:09 AM"},
      {2030, 7, 1, 12, 30, 0, " 2048  7/1/30 12:30:00 PM"},
  };
  for (const Case& c : cases) {
    setModified(f, c.y, c.mo, c.d, c.h, c.mi, c.s);
    // value_or("?") turns a missing result into a text that fails the comparison plainly.
    EXPECT_EQ(fileInfoText(f).value_or("?"), c.expected);
  }
  // A file that does not exist gives no value at all, rather than an empty text.
  EXPECT_FALSE(fileInfoText(tmp.path() / "missing").has_value());
}

// A click puts the file's folder, with a trailing slash, in the path label and its size first in
// the info label. The size of five bytes reads " 5  ".
TEST_F(DesktopTest, ClickingAnEntryShowsItsFolderAndInformation) {
  tmp.writeText("ANSWERS/206A.ANS", "12345");
  tmp.writeText("IAINDEX/206A.IAI", "1234");
  tmp.writeText("RESULTS/OptDis.txt", "123");
  start();
  Desktop& dk = desktop();
  dk.answerClicked(0);
  EXPECT_EQ(dk.state.answerPath, root() + "/ANSWERS/");
  EXPECT_EQ(dk.state.answerInfo.substr(0, 4), " 5  ");
  dk.referenceClicked(1);
  EXPECT_EQ(dk.state.referencePath, root() + "/IAINDEX/");
  EXPECT_EQ(dk.state.referenceInfo.substr(0, 4), " 4  ");
  // Selecting "none" still moves the index to 0, but it resets the labels of box 2.
  dk.referenceClicked(0);  // "none" names no file
  EXPECT_EQ(dk.state.referencePath, "Path to File.");
  EXPECT_EQ(dk.state.referenceInfo, "File size, date, and time.");
  EXPECT_EQ(dk.state.referenceIndex, 0);
  dk.resultsClicked(0);
  EXPECT_EQ(dk.state.resultsPath, root() + "/RESULTS/");
  EXPECT_EQ(dk.state.resultsInfo.substr(0, 4), " 3  ");
  EXPECT_EQ(dk.state.resultsIndex, 0);
}

// --- Viewing ---

TEST_F(DesktopTest, DoubleClicksStartTheViewerOrTheWordProcessorWithTheFile) {
  // Each double-click starts a program with two arguments: the program path and the full file
  // path. Boxes 1 and 2 use the viewer and box 3 uses the word processor.
  tmp.writeText("ANSWERS/206A.ANS", "a");
  tmp.writeText("IAINDEX/206A.IAI", "i");
  tmp.writeText("RESULTS/OptRel.txt", "r");
  start();
  Desktop& dk = desktop();
  dk.answerDoubleClicked(0);
  dk.referenceDoubleClicked(1);
  dk.resultsDoubleClicked(0);
  ASSERT_EQ(starter.started.size(), 3u);
  // The file name is opened as it is on disk, so here 206A.IAI is used, not the lower-case form
  // shown in the list.
  EXPECT_EQ(starter.started[0], (std::vector<std::string>{kDefaultViewer, root() + "/ANSWERS/206A.ANS"}));
  EXPECT_EQ(starter.started[1], (std::vector<std::string>{kDefaultViewer, root() + "/IAINDEX/206A.IAI"}));
  EXPECT_EQ(starter.started[2], (std::vector<std::string>{writer, root() + "/RESULTS/OptRel.txt"}));
  EXPECT_TRUE(ui.messages.empty());

  // After Load Ref, index files open from the chosen folder.
  dk.run.referenceFolder = root() + "/disk/";
  // The index file is written into the chosen folder so that it exists there.
  tmp.writeText("disk/206A.IAI", "i");
  dk.referenceDoubleClicked(1);
  EXPECT_EQ(starter.started.back(), (std::vector<std::string>{kDefaultViewer, root() + "/disk/206A.IAI"}));
}

// The list is set by hand so that it holds the two entries that name no file. Double-clicking them
// shows explanations and starts nothing.
TEST_F(DesktopTest, BoxTwoEntriesWithoutAFileExplainThemselves) {
  start();
  Desktop& dk = desktop();
  dk.state.references = {"none", "unformatted", "206a.iai"};
  dk.referenceDoubleClicked(0);
  dk.referenceDoubleClicked(1);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].title, "None");
  EXPECT_EQ(ui.messages[0].text, "No file to view or edit.");
  EXPECT_EQ(ui.messages[1].title, "Unformatted");
  EXPECT_EQ(ui.messages[1].text,
            "No file to view or edit.  The question and answer sequence of the unformatted source question file is "
            "saved in the item analysis index (IAI) of each test made from it.  The IAI file for the first test "
            "being analyzed is actually used as the reference file.  Print out the unformatted source question file "
            "to compare with this item analysis.");
  EXPECT_TRUE(starter.started.empty());
}

// The queued failure makes the next start fail with the scripted number and text. The message then
// shows that number, the text and the word-processor path.
TEST_F(DesktopTest, AFailedStartNamesTheProgramAndTheError) {
  tmp.writeText("RESULTS/OptRel.txt", "r");
  start();
  starter.failures.push_back({2, "No such file or directory"});
  desktop().resultsDoubleClicked(0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Word Processor Not Found or Associated");
  EXPECT_EQ(ui.messages[0].icon, Icon::Information);
  EXPECT_EQ(ui.messages[0].text,
            "Error  2  No such file or directory" + CRLF + CRLF + "Attempting to use word processor " + writer +
                CRLF + CRLF + "Verify the correct path and that it is turned on in CustomS.INI. " + CRLF + CRLF +
                "If correct, then select this file within the file manager and select the same word processor in "
                "its Open With menu to associate the file extension and your word processor.");
}

// Uses the real starter. A program that is missing is reported with ENOENT and a non-empty
// description. A program that starts gives no failure value.
TEST(SpawnStarter, ReportsAProgramThatDoesNotExist) {
  SpawnStarter starter;
  const auto failure = starter.start({"/nonexistent/veltrane-viewer", "/tmp/x"});
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->number, ENOENT);
  EXPECT_FALSE(failure->description.empty());
  EXPECT_FALSE(starter.start({"/bin/true", "ignored"}).has_value());
}

// --- Site file and word processor ---

TEST(CustomSettingsFile, ReadsActiveLinesLastOneWinning) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool diagnostics;
    std::string wordProcessor;
  };
  const Case cases[] = {
      {"last active line wins", {"WordPro=/usr/bin/a ;", ":WordPro=/usr/bin/b ;", "WordPro=/usr/bin/c ; c"}, false,
       "/usr/bin/c"},
      {"colon makes a line inactive", {":Message1=1", ":WordPro=/usr/bin/b ;"}, false, ""},
      {"digit one turns diagnostics on", {"Message1=1 ; show"}, true, ""},
      {"digit zero leaves them off", {"Message1=0"}, false, ""},
      {"empty value is the default viewer", {"WordPro= ; none"}, false, kDefaultViewer},
      {"value to the end of the line", {"WordPro=/usr/bin/gedit"}, false, "/usr/bin/gedit"},
      {"RESEXT and other lines change nothing", {"RESEXT=doc ;", "Other=1"}, false, ""},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    // configuredWordProcessor stays empty when no active WordPro line is read.
    tmp.writeLines("CustomS.INI", c.lines);
    CustomSettings custom;
    readCustomSettings(AppFolder(tmp.path()), custom);
    EXPECT_EQ(custom.showDiagnostics, c.diagnostics) << c.name;
    EXPECT_EQ(custom.configuredWordProcessor, c.wordProcessor) << c.name;
  }
}

// The candidate paths and the exists check are passed in, so each block decides which paths count
// as present. present is captured by reference and set before each call.
TEST(WordProcessorSearch, ConfiguredThenCandidatesThenTheDefault) {
  const std::vector<std::string> candidates = {"/c/1", "/c/2", "/c/3", "/c/4", "/c/5", "/c/6", "/c/7"};
  std::vector<std::string> present;
  const auto exists = [&](const std::string& p) { return std::find(present.begin(), present.end(), p) != present.end(); };

  {  // The configured program exists: no message.
    ScriptedUi ui;
    CustomSettings custom;
    custom.configuredWordProcessor = "/mine/writer";
    // The configured program is checked first, so the present candidate /c/1 is never used.
    present = {"/mine/writer", "/c/1"};
    findWordProcessor(custom, ui, candidates, exists);
    EXPECT_EQ(custom.wordProcessorPath, "/mine/writer");
    EXPECT_TRUE(ui.messages.empty());
  }
  {  // Missing configured program: the first candidate present, with advice.
    ScriptedUi ui;
    CustomSettings custom;
    custom.configuredWordProcessor = "/mine/writer";
    // Candidates are tried in list order, so /c/3 wins over /c/4. The advice message names the
    // path that was found.
    present = {"/c/3", "/c/4"};
    findWordProcessor(custom, ui, candidates, exists);
    EXPECT_EQ(custom.wordProcessorPath, "/c/3");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Correct Path to Your Word Processor");
    EXPECT_EQ(ui.messages[0].text, "Please edit CustomS.INI to activate the correct path." + CRLF + CRLF + "/c/3" +
                                       CRLF + CRLF + "And to inactivate the incorrect path with a (:)");
  }
  {  // Nothing configured: the built-in viewer, without a word.
    ScriptedUi ui;
    CustomSettings custom;
    // With nothing configured, the candidates are not used even though /c/1 is present.
    present = {"/c/1"};
    findWordProcessor(custom, ui, candidates, exists);
    EXPECT_EQ(custom.wordProcessorPath, kBuiltInViewer);
    EXPECT_TRUE(ui.messages.empty());
  }
  {  // A missing program, only candidates 6 and 7 present: they are not searched.
    ScriptedUi ui;
    CustomSettings custom;
    custom.configuredWordProcessor = "/mine/writer";
    // The message lists all seven candidates, numbered from 1, although only the configured path
    // was missing.
    present = {"/c/6", "/c/7"};
    findWordProcessor(custom, ui, candidates, exists);
    EXPECT_EQ(custom.wordProcessorPath, kBuiltInViewer);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Your Word Processor Could Not be Located");
    EXPECT_EQ(ui.messages[0].text, "The path to your word processor was not one of the following:" + CRLF + CRLF +
                                       "1.  /c/1" + CRLF + "2.  /c/2" + CRLF + "3.  /c/3" + CRLF + "4.  /c/4" + CRLF +
                                       "5.  /c/5" + CRLF + "6.  /c/6" + CRLF + "7.  /c/7" + CRLF + CRLF +
                                       "Please edit an active path in CustomS.ini.");
  }
}

// --- Function keys ---

TEST_F(DesktopTest, FunctionKeys) {
  // F1 opens help; F2, F8 and F7 each show one message.
  start();
  Desktop& dk = desktop();
  dk.functionKey(1);
  EXPECT_EQ(windows.helpOpened, 1);

  dk.functionKey(2);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "View and Edit");
  // The F2 text names the current viewer and word processor, so its wording follows the site file.
  EXPECT_EQ(ui.messages[0].text,
            "Double Click a file to view and edit with " + std::string(kDefaultViewer) +
                " in Box 1 and 2, or the word processor " + writer + " in Box 3 switched on in CustomS.INI.  " + CRLF +
                CRLF +
                "(If this fails, select the file within the file manager.  Then select the same word processor in "
                "its Open With menu to associate it with the file name extension.)  " +
                CRLF + CRLF + "Exit the word processor to return to Veltrane.");

  // F8 names where help is found; F7 tells version, licence and program folder.
  dk.functionKey(8);
  EXPECT_EQ(ui.messages.back().title, "Support");
  for (const char* place : {"F1 in this window", "README", "docs/", "veltrane --help"})
    EXPECT_NE(ui.messages.back().text.find(place), std::string::npos) << place;
  dk.functionKey(7);
  EXPECT_EQ(ui.messages.back().title, "About Veltrane");
  // The About text starts with the program name, the version and CR LF, and ends with the program
  // folder.
  EXPECT_TRUE(startsWith(ui.messages.back().text, std::string("Veltrane ") + kProgramVersion + CRLF)) << ui.messages.back().text;
  EXPECT_NE(ui.messages.back().text.find("Licence: "), std::string::npos);
  EXPECT_TRUE(endsWith(ui.messages.back().text, "Program folder: " + root()));

  // F4 neither shows a message nor opens a window; the counts are the same as before it.
  dk.functionKey(4);
  EXPECT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(windows.helpOpened, 1);
  EXPECT_EQ(windows.optionsOpened, 0);
}

// The section headers carry no ".1", so start-up opens no dialog. F5 opens it all the same, and
// the choice is read back at once.
TEST_F(DesktopTest, F5RereadsTheOptionsAfterTheDialog) {
  tmp.writeLines("PXOpt.INI", {"[Optimize]", " Optimize=Reliability", ";Optimize=Discrimination", "",
                               "[Page1Rel]", " Page1Rel=Mastery Items First", "", "; end"});
  start();
  ASSERT_EQ(desktop().state.caption, "Veltrane (by Mastery Items First)");
  // The instruction is cleared so the test can show that F5 writes it again.
  desktop().state.instruction.clear();
  windows.onOptions = [](OptionsDialog& dialog) {
    dialog.chooseOption(1);
    dialog.ok();
  };
  // Events are cleared so that the first and last events are those of F5, which runs between busy
  // on and busy off.
  ui.events.clear();
  desktop().functionKey(5);
  EXPECT_EQ(windows.optionsOpened, 1);
  EXPECT_EQ(desktop().options.optimize, "Discrimination");
  EXPECT_EQ(desktop().state.caption, "Veltrane (by Discrimination)");
  EXPECT_EQ(desktop().state.instruction, kManualInstructionText);
  EXPECT_EQ(ui.events.front(), "busy on");
  EXPECT_EQ(ui.events.back(), "busy off");
}

// --- Process ---

TEST_F(DesktopTest, ProcessWritesTheReportAndListsIt) {
  tmp.writeText("ANSWERS/206A.ANS", kSmallClass);
  for (const char* mode : {"Reliability", "Discrimination"}) {
    tmp.writeLines("PXOpt.INI", {"[Optimize]", std::string(" Optimize=") + mode, "", "; end"});
    ui.messages.clear();
    // Resetting d makes desktop() build a new Desktop that reads the rewritten PXOpt.INI.
    d.reset();
    start();
    Desktop& dk = desktop();
    // One flag for the single answer file in the list.
    dk.setAnswerSelected({true});
    dk.process();
    const std::string report = std::string(mode) == "Reliability" ? "OptRel.txt" : "OptDis.txt";
    EXPECT_TRUE(tmp.exists("RESULTS/" + report)) << mode;
    EXPECT_NE(std::find(dk.state.resultsFiles.begin(), dk.state.resultsFiles.end(), report),
              dk.state.resultsFiles.end())
        << mode;
    EXPECT_TRUE(dk.shell.resultsUnkept);
    // The new report is selected and described under box 3.
    ASSERT_GE(dk.state.resultsIndex, 0) << mode;
    EXPECT_EQ(dk.state.resultsFiles[static_cast<std::size_t>(dk.state.resultsIndex)], report);
    EXPECT_EQ(dk.state.resultsPath, root() + "/RESULTS/");
    // The info label matches a fresh reading of the new report's file information.
    EXPECT_EQ(dk.state.resultsInfo, fileInfoText(tmp.path() / "RESULTS" / report).value_or("?"));
    EXPECT_TRUE(dk.state.messageAreaVisible);
    EXPECT_EQ(dk.state.messageArea, "The report " + report +
                                        " is selected in box 3 (Score Results): double-click it to read it.  F3 "
                                        "shows the charts and the questions flagged for a look.");
  }
}

// A refresh describes the selected file as it is now: grown after a run, or
// gone after Delete (the labels go back to their start texts).
TEST_F(DesktopTest, LabelsUnderBoxThreeFollowTheFolder) {
  // In sorted order, OptRel.txt comes before Other.txt, so a click on entry 0 selects it.
  tmp.writeText("RESULTS/OptRel.txt", "12");
  tmp.writeText("RESULTS/Other.txt", "o");
  start();
  Desktop& dk = desktop();
  dk.resultsClicked(0);
  ASSERT_EQ(dk.state.resultsInfo.substr(0, 4), " 2  ");
  tmp.writeText("RESULTS/OptRel.txt", "1234");
  // The refresh keeps the selection and reads its size again: 2 bytes become 4.
  dk.refreshResultsList();
  EXPECT_EQ(dk.state.resultsInfo.substr(0, 4), " 4  ");

  // The scripted Ok answers the delete question, so the selected file is removed.
  ui.answers = {Answer::Ok};
  dk.deleteResults();
  EXPECT_FALSE(tmp.exists("RESULTS/OptRel.txt"));
  EXPECT_EQ(dk.state.resultsFiles, std::vector<std::string>{"Other.txt"});
  EXPECT_EQ(dk.state.resultsIndex, -1);
  EXPECT_EQ(dk.state.resultsPath, "Path to file.");
  EXPECT_EQ(dk.state.resultsInfo, "File size, date, and time.");
}

// With no answer file selected, Process shows one message, writes no report and leaves the results
// marked as kept.
TEST_F(DesktopTest, ProcessWithNothingSelectedOnlySaysSo) {
  tmp.writeText("ANSWERS/206A.ANS", kSmallClass);
  start();
  desktop().process();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "No File Selected");
  EXPECT_FALSE(desktop().shell.resultsUnkept);
  EXPECT_TRUE(desktop().state.resultsFiles.empty());
}

// --- The built-in viewer and the viewer of boxes 1 and 2 ---

// Windows whose built-in viewer records what it shows.
class ViewingWindows : public ScriptedWindows {
public:
  bool viewFile(const fs::path& file) override {
    viewed.push_back(file.string());
    return true;
  }
  std::vector<std::string> viewed;
};

// With WordPro naming veltrane-viewer, box 3 reports go to viewFile and not to the starter. The
// Viewer line sets the program for boxes 1 and 2. When that program fails to start, the file goes
// to the built-in viewer with no message.
TEST_F(DesktopTest, ReportsOpenInTheBuiltInViewerAndItStandsInForAViewerThatCannotStart) {
  ViewingWindows viewing;
  tmp.writeLines("CustomS.INI", {"WordPro=veltrane-viewer ;", "Viewer=/opt/editor ; boxes 1 and 2"});
  tmp.writeText("ANSWERS/206A.ANS", "a");
  tmp.writeText("RESULTS/OptRel.txt", "r");
  // d is assigned before start, so desktop() returns this Desktop with the recording windows.
  d = std::make_unique<Desktop>(AppFolder(tmp.path()), ui, starter, viewing);
  start();
  // The title is streamed only when the check fails, so messages[0] is read only if a message
  // exists.
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].title;
  EXPECT_EQ(desktop().custom.viewerPath, "/opt/editor");
  desktop().resultsDoubleClicked(0);
  EXPECT_EQ(viewing.viewed, std::vector<std::string>{root() + "/RESULTS/OptRel.txt"});
  EXPECT_TRUE(starter.started.empty());

  desktop().answerDoubleClicked(0);  // the configured viewer starts
  EXPECT_EQ(starter.started.back(), (std::vector<std::string>{"/opt/editor", root() + "/ANSWERS/206A.ANS"}));
  EXPECT_EQ(viewing.viewed.size(), 1u);

  starter.failures.push_back({2, "No such file or directory"});
  desktop().answerDoubleClicked(0);  // it cannot: the built-in viewer, no message
  EXPECT_EQ(viewing.viewed.back(), root() + "/ANSWERS/206A.ANS");
  EXPECT_TRUE(ui.messages.empty());
}

// The site file has no WordPro line. A double-click in box 3 starts kDefaultViewer through the
// starter with the report's path.
TEST_F(DesktopTest, WithoutABuiltInViewerReportsGoToTheDesktopsOpener) {
  tmp.writeLines("CustomS.INI", {"Message1=0 ;"});
  tmp.writeText("RESULTS/OptRel.txt", "r");
  start();
  EXPECT_TRUE(ui.messages.empty()) << "nothing configured is no fault";
  desktop().resultsDoubleClicked(0);
  EXPECT_EQ(starter.started.back(), (std::vector<std::string>{kDefaultViewer, root() + "/RESULTS/OptRel.txt"}));
}

// --- F5 and the demonstration ---

TEST_F(DesktopTest, F5ThatChangesTheDemonstrationSaysWhenItTakesEffect) {
  tmp.writeLines("PXOpt.INI", {"[Demo1]", " Demo1=None", ";Demo1=One answer file", ";Demo1=Two scanner files", "",
                               "; end"});
  start();
  Desktop& dk = desktop();
  // The option is copied into the stored callback, because the callback stays in windows after
  // choose returns.
  const auto choose = [&](int option) {
    windows.onOptions = [option](OptionsDialog& dialog) {
      dialog.chooseOption(option);
      dialog.ok();
    };
    dk.functionKey(5);
  };
  choose(0);  // unchanged: nothing to say
  EXPECT_FALSE(dk.state.messageAreaVisible);
  choose(2);
  EXPECT_TRUE(dk.state.messageAreaVisible);
  EXPECT_EQ(dk.state.messageArea, "Demonstration changed with F5 to Two scanner files.  It is set up at the next "
                                  "start of the program;" + CRLF +
                                      "the files shown now are those of the earlier choice.  Load Ans follows the "
                                      "new choice at once.");
  choose(0);
  EXPECT_EQ(dk.state.messageArea, "Demonstration switched off with F5.  From the next start the process folders are "
                                  "left as they are." + CRLF + "Load Ans follows the new choice at once.");
  EXPECT_FALSE(tmp.exists("VTNTEMP")) << "nothing is set up before the next start";
}

// --- The program folder from the application menu ---

TEST(MenuFolder, TheFolderUsedLastElseVeltraneInHome) {
  TempFolder tmp;
  fs::create_directories(tmp.path() / "classes/2026");
  EXPECT_EQ(menuFolder((tmp.path() / "classes/2026").string(), tmp.path() / "home"), tmp.path() / "classes/2026");
  EXPECT_FALSE(tmp.exists("home/Veltrane"));
  // On the second pass the folder already exists from the first, and the same path comes back.
  for (const std::string& last : {std::string(), (tmp.path() / "gone").string()}) {
    EXPECT_EQ(menuFolder(last, tmp.path() / "home"), tmp.path() / "home/Veltrane") << last;
    EXPECT_TRUE(fs::is_directory(tmp.path() / "home/Veltrane"));
  }
  tmp.writeText("blocked/Veltrane", "a file where the folder would go");
  EXPECT_EQ(menuFolder("", tmp.path() / "blocked"), fs::path());
}

// --folder naming a folder that is not there: made only after Yes, and the
// terminal says each step.
TEST(MenuFolder, AMissingFolderIsCreatedOnlyAfterTheTeacherSaysYes) {
  TempFolder tmp;
  const fs::path wanted = tmp.path() / "classes/period4";
  ScriptedUi ui;
  std::ostringstream terminal;
  ui.answers = {Answer::No};
  EXPECT_FALSE(offerToCreateFolder(wanted, ui, terminal));
  EXPECT_FALSE(tmp.exists("classes"));
  ASSERT_EQ(ui.titles(), std::vector<std::string>{"Create Folder?"});
  EXPECT_EQ(ui.messages[0].buttons, Buttons::YesNo);
  EXPECT_EQ(ui.messages[0].icon, Icon::Question);
  EXPECT_NE(ui.messages[0].text.find(wanted.string() + " yet.  Create it"), std::string::npos) << ui.messages[0].text;
  EXPECT_EQ(terminal.str(), "veltrane: there is no folder '" + wanted.string() +
                                "'; the window asks whether to create it\nveltrane: not created; nothing was started\n");

  ui.answers = {Answer::Yes};
  // The stream is emptied so that the search below sees only the second call's output.
  terminal.str("");
  EXPECT_TRUE(offerToCreateFolder(wanted, ui, terminal));
  EXPECT_TRUE(fs::is_directory(wanted));
  EXPECT_NE(terminal.str().find("veltrane: created " + wanted.string() + "\n"), std::string::npos);

  // There already: nothing to ask.  A file in the way: not offered.
  ui.messages.clear();
  EXPECT_TRUE(offerToCreateFolder(wanted, ui, terminal));
  tmp.writeText("notes.txt", "a file");
  // A path that is a plain file returns false without a question.
  EXPECT_FALSE(offerToCreateFolder(tmp.path() / "notes.txt", ui, terminal));
  tmp.writeText("blocked", "a file where a parent folder would go");
  ui.answers = {Answer::Yes};
  // A file blocks the parent folder, so after Yes the creation fails and "Folder Not Created" is
  // shown. These are the only two titles since the clear.
  EXPECT_FALSE(offerToCreateFolder(tmp.path() / "blocked/sub", ui, terminal));
  EXPECT_EQ(ui.titles(), (std::vector<std::string>{"Create Folder?", "Folder Not Created"}));
}

}  // namespace
}  // namespace veltrane
