// The demonstrations with practice test 206: their set-up at start-up, the
// restart after conversion, Load Ans starting the converter, the options file
// that comes with the program, and practice test 206 through the real
// pipeline (versions merged through index files, the converter round trip).
#include "app/demonstrations.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <cctype>

#include "core/text_writer.h"
#include "app/desktop.h"
#include "app/options_file.h"
#include "scripted_windows.h"
#include "app/shipped_options.h"
#include "app/site_file.h"
#include "core/program_end.h"
#include "core/text.h"
#include "input/answer_files.h"
#include "input/index_merge.h"
#include "run/process.h"
#include "temp_folder.h"
#include "scripted_ui.h"
#include "recording_starter.h"

extern char** environ;

namespace veltrane {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

const std::string CRLF = "\r\n";

fs::path demoFolder() { return fs::path(VELTRANE_TEST_DATA).parent_path().parent_path() / "demo"; }
std::string demoText(const std::string& name) { return TempFolder::readFile(demoFolder() / name); }

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

// --- The set-up at start-up ---

// The demonstration files lie in AppFolder under names in mixed case; they
// are found anyway and copied in under the names the messages use.
const std::map<std::string, std::string> kDemoFilesAsFound = {
    {"206A.ANS", "206a.ans"}, {"206B.ANS", "206B.ans"}, {"206A.IAI", "206a.IAI"},
    {"206B.IAI", "206b.iai"}, {"206A.TXT", "206A.txt"}, {"206B.TXT", "206B.TXT"}};

class DemonstrationTest : public ::testing::Test {
protected:
  void SetUp() override {
    tmp.writeText("bin/writer", "");
    tmp.writeLines("CustomS.INI", {"WordPro=" + (tmp.path() / "bin/writer").string() + " ;"});
  }
  void chooseDemo(const std::string& value) { tmp.writeLines("PXOpt.INI", {"[Demo1]", " Demo1=" + value, "", "; end"}); }
  void layDemoFiles() {
    for (const auto& [name, asFound] : kDemoFilesAsFound) tmp.writeText(asFound, demoText(name));
  }
  // The user's files of a class before the demonstration.
  void layUserFiles() {
    tmp.writeText("ANSWERS/Test1.ANS", "test 1 answers");
    tmp.writeText("IAINDEX/Test1.IAI", "test 1 index");
    tmp.writeText("RESULTS/OptRel.txt", "test 1 report");
    tmp.writeText("SCANNER/sheets.TXT", "scanner output");
  }
  Desktop& desktop() {
    if (!d) d = std::make_unique<Desktop>(AppFolder(tmp.path()), ui, starter, windows);
    return *d;
  }
  void start(const std::string& commandLine = "") { desktop().startUp(commandLine); }
  Names in(const std::string& sub) const { return namesIn(tmp.path() / sub); }
  std::string root() const { return tmp.path().string(); }

  TempFolder tmp;
  ScriptedUi ui;
  RecordingStarter starter;
  ScriptedWindows windows;
  std::unique_ptr<Desktop> d;
};

std::string clearingText(const std::string& root, const std::string& setUpFolder) {
  return "Before running a demonstration, any files that may be in the process folders "
         "(SCANNER, ANSWERS, IAINDEX, and RESULTS) in the path " +
         root + "/ are saved to a folder of their own in the VTNTemp folder, " + setUpFolder +
         "/, where nothing is ever replaced.  Click OK to continue.  Click Cancel to exit program now.";
}

// Each set-up's folder in VTNTEMP is named by its local time.
// "2026-12-13_141503", or with "-2", "-3" ... after it.
bool isSetUpFolderName(const std::string& name) {
  const std::string shape = "dddd-dd-dd_dddddd";
  if (name.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != shape[i]) return false;
  const std::string rest = name.substr(shape.size());
  return rest.empty() || (rest.size() >= 2 && rest[0] == '-' &&
                          std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }));
}

struct SetUpCase {
  const char* name;
  const char* demo1;
  std::string messageArea;
  Names answers, iaindex, scanner;
  Names box1, box2;
};

class DemonstrationSetUp : public DemonstrationTest, public ::testing::WithParamInterface<SetUpCase> {};

// Every file of the four process folders moves into VTNTEMP (created when
// missing), then the mode's demonstration files are copied in byte for byte
// and the boxes and the message area show the demonstration.
TEST_P(DemonstrationSetUp, MovesTheFoldersAsideAndCopiesTheDemonstrationIn) {
  const SetUpCase& c = GetParam();
  chooseDemo(c.demo1);
  layDemoFiles();
  layUserFiles();
  start();

  ASSERT_EQ(ui.messages.size(), 1u) << ui.messages.back().title;
  ASSERT_EQ(in("VTNTEMP").size(), 1u);
  const std::string setUp = "VTNTEMP/" + in("VTNTEMP")[0];
  EXPECT_TRUE(isSetUpFolderName(in("VTNTEMP")[0])) << setUp;
  const auto& question = ui.messages[0];
  EXPECT_EQ(question.title, "Clearing Four Process Folders");
  EXPECT_EQ(question.text, clearingText(root(), root() + "/" + setUp));
  EXPECT_EQ(question.icon, Icon::Information);
  EXPECT_EQ(question.buttons, Buttons::OkCancel);
  EXPECT_EQ(question.defaultAnswer, Answer::Ok);

  EXPECT_EQ(in(setUp), (Names{"ANSWERS", "IAINDEX", "RESULTS", "SCANNER"}));
  EXPECT_EQ(tmp.readText(setUp + "/ANSWERS/Test1.ANS"), "test 1 answers");
  EXPECT_EQ(tmp.readText(setUp + "/IAINDEX/Test1.IAI"), "test 1 index");
  EXPECT_EQ(tmp.readText(setUp + "/RESULTS/OptRel.txt"), "test 1 report");
  EXPECT_EQ(tmp.readText(setUp + "/SCANNER/sheets.TXT"), "scanner output");
  EXPECT_EQ(in("ANSWERS"), c.answers);
  EXPECT_EQ(in("IAINDEX"), c.iaindex);
  EXPECT_EQ(in("SCANNER"), c.scanner);
  EXPECT_EQ(in("RESULTS"), Names{});
  for (const auto& sub : {"ANSWERS", "IAINDEX", "SCANNER"})
    for (const auto& name : in(sub)) EXPECT_EQ(tmp.readText(std::string(sub) + "/" + name), demoText(name)) << name;

  const MainWindowState& s = desktop().state;
  EXPECT_EQ(s.answerFiles, c.box1);
  EXPECT_EQ(s.references, c.box2);
  EXPECT_EQ(s.referenceIndex, -1);
  EXPECT_EQ(s.resultsFiles, Names{});
  EXPECT_TRUE(s.messageAreaVisible);
  EXPECT_EQ(s.messageArea, c.messageArea);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DemonstrationSetUp,
    ::testing::Values(
        SetUpCase{"OneAnswerFile",
                  "One answer file",
                  "DEMO: One Answer File.  File 206a.ans has been copied into the ANSWERS" + CRLF +
                      "folder.  Double click the file name to view the data format.  Click 206a.ans to" + CRLF +
                      "select it.  Click Process to score and analyze.",
                  {"206A.ANS"},
                  {},
                  {},
                  {"206A.ANS"},
                  {"none"}},
        SetUpCase{"OneScannerFile",
                  "One scanner file",
                  "DEMO: One Scanner File.  An NCS scanner file, 206a.txt, has been copied into" + CRLF +
                      "the SCANNER folder.  Click LOAD ANS to convert the scanner output into an" + CRLF +
                      "Answer File.  Follow instructions to score and analyze.",
                  {"206A.ANS"},
                  {},
                  {"206A.TXT"},
                  {},  // box 1 is not refreshed after the copy
                  {"none"}},
        SetUpCase{"TwoAnswerFiles",
                  "Two answer files",
                  "DEMO: Two Answer Files.  Two Answer Files have been copied into the" + CRLF +
                      "Answers folder.  Two matching Item Analysis Index files into the Iaindex folder." + CRLF +
                      "Select the answer files and one IAI file.  Click Process to score and analyze.",
                  {"206A.ANS", "206B.ANS"},
                  {"206A.IAI", "206B.IAI"},
                  {},
                  {"206A.ANS", "206B.ANS"},
                  {"none", "unformatted", "206a.iai"}},
        SetUpCase{"TwoScannerFiles",
                  "Two scanner files",
                  "DEMO: Two Scanner Files.  Two NCS scanner files have been copied into the" + CRLF +
                      "Scanner folder.  Two matching Item Analysis Index files into the Iaindex folder." + CRLF +
                      "Click LOAD ANS and follow instructions to score and analyze.",
                  {"206A.ANS", "206B.ANS"},
                  {"206A.IAI", "206B.IAI"},
                  {"206A.TXT", "206B.TXT"},
                  {},
                  {"none", "206a.iai", "206b.iai"}}),
    [](const auto& info) { return std::string(info.param.name); });

std::string notFoundText(const std::string& files, const std::string& locate, const std::string& root) {
  return files + " was not found at the end of the " + root + "/ path.  " + locate + root +
         " folder.  Then run the Demo.";
}

struct MissingCase {
  const char* name;
  const char* demo1;
  Names titles;        // after the question
  Names distinctTexts;  // the texts of those messages, each once
};

class DemonstrationFilesMissing : public DemonstrationTest, public ::testing::WithParamInterface<MissingCase> {};

// Without the demonstration files every failed step says so with the mode's
// message (information icon) and the set-up goes on: box 2 is still filled.
TEST_P(DemonstrationFilesMissing, EachFailedStepSaysSoAndTheProgramGoesOn) {
  const MissingCase& c = GetParam();
  chooseDemo(c.demo1);
  fs::create_directories(tmp.path() / "KEEP");  // used before: no practice files are laid
  ASSERT_NO_THROW(start());
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages[0].title, "Clearing Four Process Folders");
  Names titles, texts;
  for (std::size_t i = 1; i < ui.messages.size(); ++i) {
    titles.push_back(ui.messages[i].title);
    EXPECT_EQ(ui.messages[i].icon, Icon::Information);
    if (std::find(texts.begin(), texts.end(), ui.messages[i].text) == texts.end()) texts.push_back(ui.messages[i].text);
  }
  Names expectedTexts;
  for (const auto& t : c.distinctTexts) {
    const auto at = t.find('|');
    expectedTexts.push_back(notFoundText(t.substr(0, at), t.substr(at + 1), root()));
  }
  EXPECT_EQ(titles, c.titles);
  EXPECT_EQ(texts, expectedTexts);
  EXPECT_TRUE(desktop().state.messageAreaVisible);
  EXPECT_TRUE(startsWith(desktop().state.messageArea, "DEMO: Not every practice file of test 206 was found in " +
                                                          root() + "/, so the demonstration is incomplete."))
      << "no claim of a copy that did not happen";
  EXPECT_EQ(in("ANSWERS"), Names{});
}

const std::string kLocateOne = "Please locate this file and copy it to the ";
const std::string kLocateSome = "Please locate the(se) file(s) and copy to the ";

INSTANTIATE_TEST_SUITE_P(
    Modes, DemonstrationFilesMissing,
    ::testing::Values(
        MissingCase{"OneAnswerFile", "One answer file", {"File Not Found"},
                    {"Demo answer file, 206A.ANS,|" + kLocateOne}},
        MissingCase{"OneScannerFile", "One scanner file", {"File Not Found", "File Not Found"},
                    {"Demo answer file, 206A.ANS,|" + kLocateOne, "Demo scanner file, 206A.TXT,|" + kLocateOne}},
        MissingCase{"TwoAnswerFiles", "Two answer files", Names(4, "File(s) Not Found"),
                    {"One or more Demo files, 206A.ANS, 206B.ANS, 206A.IAI or 206B.IAI|" + kLocateSome}},
        MissingCase{"TwoScannerFiles", "Two scanner files", Names(6, "File(s) Not Found"),
                    {"A Demo file, 206A.TXT, 206B.TXT, 206A.ANS, 206B.ANS, 206A.IAI or 206B.IAI|" + kLocateSome}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemonstrationTest, CancelAtTheQuestionEndsTheProgramBeforeAnythingMoves) {
  chooseDemo("Two scanner files");
  layDemoFiles();
  layUserFiles();
  ui.answers.push_back(Answer::Cancel);
  EXPECT_THROW(start(), ProgramEnd);
  EXPECT_EQ(ui.titles(), Names{"Clearing Four Process Folders"});
  EXPECT_FALSE(tmp.exists("VTNTEMP"));
  EXPECT_EQ(in("ANSWERS"), Names{"Test1.ANS"});
  EXPECT_EQ(in("IAINDEX"), Names{"Test1.IAI"});
  EXPECT_EQ(in("RESULTS"), Names{"OptRel.txt"});
  EXPECT_EQ(in("SCANNER"), Names{"sheets.TXT"});
}

// Nothing in VTNTEMP is ever replaced: three starts with a demonstration
// chosen, each after the teacher put a report of the same name into RESULTS,
// leave three set-up folders with the three reports, and a file saved there
// by an older start is untouched.
TEST_F(DemonstrationTest, ThreeStartsReplaceNothingInVtnTemp) {
  chooseDemo("One answer file");
  layDemoFiles();
  tmp.writeText("VTNTEMP/OptDis.txt", "saved long ago");
  for (int start = 1; start <= 3; ++start) {
    tmp.writeText("RESULTS/OptDis.txt", "report " + std::to_string(start));
    d.reset();
    this->start();
  }
  Names setUps;
  for (const auto& name : in("VTNTEMP"))
    if (name != "OptDis.txt") setUps.push_back(name);
  ASSERT_EQ(setUps.size(), 3u);
  std::sort(setUps.begin(), setUps.end(), [&](const std::string& a, const std::string& b) {
    return fs::last_write_time(tmp.path() / "VTNTEMP" / a / "RESULTS/OptDis.txt") <
           fs::last_write_time(tmp.path() / "VTNTEMP" / b / "RESULTS/OptDis.txt");
  });
  Names reports;
  for (const auto& s : setUps) reports.push_back(tmp.readText("VTNTEMP/" + s + "/RESULTS/OptDis.txt"));
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports, (Names{"report 1", "report 2", "report 3"}));
  EXPECT_EQ(tmp.readText("VTNTEMP/OptDis.txt"), "saved long ago");
  // The demonstration's own 206A.ANS of starts 1 and 2 was saved as well.
  int answerCopies = 0;
  for (const auto& s : setUps) answerCopies += tmp.exists("VTNTEMP/" + s + "/ANSWERS/206A.ANS") ? 1 : 0;
  EXPECT_EQ(answerCopies, 2);
  EXPECT_EQ(ui.count("Files Not Moved"), 0);
}

// When VTNTEMP cannot be made (a file has its name) nothing moves.
// A file that cannot be saved stays where it was, one message lists every
// such file, and the demonstration does not replace the user's 206A.ANS.
TEST_F(DemonstrationTest, WithoutAVtnTempFolderNothingMoves) {
  chooseDemo("Two answer files");
  layDemoFiles();
  layUserFiles();
  tmp.writeText("ANSWERS/206A.ANS", "the user's own 206A");
  tmp.writeText("VTNTEMP", "a file, not a folder");
  start();
  EXPECT_EQ(in("ANSWERS"), (Names{"206A.ANS", "206B.ANS", "Test1.ANS"}));
  EXPECT_EQ(tmp.readText("ANSWERS/206A.ANS"), "the user's own 206A");
  EXPECT_EQ(in("IAINDEX"), (Names{"206A.IAI", "206B.IAI", "Test1.IAI"}));
  EXPECT_EQ(in("RESULTS"), Names{"OptRel.txt"});
  EXPECT_EQ(in("SCANNER"), Names{"sheets.TXT"});
  ASSERT_EQ(ui.titles(), (Names{"Clearing Four Process Folders", "Files Not Moved", "File(s) Not Found"}));
  const std::string& kept = ui.messages[1].text;
  EXPECT_TRUE(startsWith(kept, "These files could not be saved to the VTNTemp folder " + root() + "/VTNTEMP/")) << kept;
  for (const auto& f : {"/ANSWERS/206A.ANS: ", "/ANSWERS/Test1.ANS: ", "/SCANNER/sheets.TXT: "})
    EXPECT_NE(kept.find(root() + f), std::string::npos) << f;
  EXPECT_TRUE(endsWith(kept, "The demonstration does not replace them.")) << kept;
  // The instructions do not claim a copy that did not happen.
  EXPECT_EQ(desktop().state.messageArea,
            "DEMO: Not every practice file of test 206 was found in " + root() +
                "/, so the demonstration is incomplete." + CRLF +
                "Copy the missing files there and start again, or press F5 and choose None under Demo1.");
}

// --- The restart after conversion ---

struct RestartCase {
  const char* name;
  const char* demo1;
  bool areaVisible;
  std::string messageArea;
  Names box2;
};

class RestartAfterConversion : public DemonstrationTest, public ::testing::WithParamInterface<RestartCase> {};

// Started again by the converter: no question, nothing moves, and only the
// scanner demonstrations have something to say.
TEST_P(RestartAfterConversion, ShowsTheConversionMessageAndSetsNothingUp) {
  const RestartCase& c = GetParam();
  chooseDemo(c.demo1);
  layDemoFiles();
  tmp.writeText("ANSWERS/206A.ANS", demoText("206A.ANS"));
  tmp.writeText("IAINDEX/206A.IAI", demoText("206A.IAI"));
  tmp.writeText("SCANNER/206A.TXT", demoText("206A.TXT"));
  start("QWAbshl7");

  EXPECT_EQ(ui.messages.size(), 0u);
  EXPECT_FALSE(tmp.exists("VTNTEMP"));
  EXPECT_EQ(in("ANSWERS"), Names{"206A.ANS"});
  EXPECT_EQ(in("SCANNER"), Names{"206A.TXT"});
  const MainWindowState& s = desktop().state;
  EXPECT_EQ(s.answerFiles, Names{"206A.ANS"});
  EXPECT_EQ(s.references, c.box2);
  EXPECT_EQ(s.messageAreaVisible, c.areaVisible);
  EXPECT_EQ(s.messageArea, c.messageArea);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RestartAfterConversion,
    ::testing::Values(
        RestartCase{"NoDemonstration", "None", false, "", {"none", "206A.iai"}},
        RestartCase{"OneAnswerFile", "One answer file", true, "", {"none", "206A.iai"}},
        RestartCase{"OneScannerFile", "One scanner file", true,
                    "DEMO: One Scanner File.  An NCS scanner file, 206a.txt, has been converted into" + CRLF +
                        "an Answer File, 206.ans.  Click Process to score and analyze.",
                    {"none"}},
        RestartCase{"TwoAnswerFiles", "Two answer files", true, "", {"none", "206A.iai"}},
        RestartCase{"TwoScannerFiles", "Two scanner files", true,
                    "DEMO: Two Scanner Files.  Two NCS scanner files have been converted into " + CRLF +
                        "Answer Files.  Select the answer files and one IAI file (or unformatted)." + CRLF +
                        "Click Process to score and analyze.",
                    {"none", "206A.iai"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemonstrationTest, NoDemonstrationNeverShowsTheMessageArea) {
  chooseDemo("None");
  layUserFiles();
  start();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(desktop().state.messageAreaVisible);
  EXPECT_FALSE(tmp.exists("VTNTEMP"));
}

// --- Load Ans and the converter ---

void writeExecutable(const fs::path& p, bool executable = true) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "#!/bin/sh\n";
  fs::permissions(p, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FindConverter, AppFolderFirstThenBesideTheProgram) {
  TempFolder app, bin;
  const AppFolder folder(app.path());
  EXPECT_EQ(findConverter(folder, bin.path()), fs::path()) << "in neither";
  writeExecutable(bin.path() / "vtn_convert");
  EXPECT_EQ(findConverter(folder, bin.path()), bin.path() / "vtn_convert");
  writeExecutable(app.path() / "vtn_convert", false);
  EXPECT_EQ(findConverter(folder, bin.path()), bin.path() / "vtn_convert") << "not executable: not taken";
  writeExecutable(app.path() / "vtn_convert");
  EXPECT_EQ(findConverter(folder, bin.path()), app.path() / "vtn_convert");
  // The running program here is the test binary, built beside vtn_convert.
  EXPECT_EQ(runningProgramFolder(), fs::canonical(fs::path(VELTRANE_BINARY).parent_path()));
}

class LoadAnsTest : public DemonstrationTest {
protected:
  void SetUp() override {
    DemonstrationTest::SetUp();
    chooseDemo("None");
    start();
  }
};

// In the scanner demonstrations Load Ans starts the converter in AppFolder
// with the single argument QWAbshl7 and ends the program; the converter in
// AppFolder comes first, the one beside this program is the fall-back.
TEST_F(LoadAnsTest, ScannerDemonstrationsStartTheConverterAndEnd) {
  const fs::path beside = runningProgramFolder() / "vtn_convert";
  for (int mode : {2, 4}) {
    desktop().options.demoMode = mode;
    try {
      desktop().loadAnswers();
      ADD_FAILURE() << "the program goes on in mode " << mode;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 0);
    }
  }
  writeExecutable(tmp.path() / "vtn_convert");
  desktop().options.demoMode = 2;
  EXPECT_THROW(desktop().loadAnswers(), ProgramEnd);

  EXPECT_EQ(starter.started, (std::vector<Names>{{beside.string(), "QWAbshl7"},
                                                 {beside.string(), "QWAbshl7"},
                                                 {root() + "/vtn_convert", "QWAbshl7"}}));
  EXPECT_EQ(starter.startedIn, std::vector<fs::path>(3, tmp.path()));
  EXPECT_EQ(windows.answerPathOpened, 0);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LoadAnsTest, AConverterThatCannotStartLeavesTheProgramRunning) {
  desktop().options.demoMode = 4;
  starter.failures.push_back({13, "Permission denied"});
  ASSERT_NO_THROW(desktop().loadAnswers());
  ASSERT_EQ(ui.titles(), Names{"Converter Not Found"});
  EXPECT_EQ(ui.messages[0].text, "Error  13  Permission denied" + CRLF + CRLF +
                                     "Attempting to start the scanner-file converter " +
                                     (runningProgramFolder() / "vtn_convert").string());
  EXPECT_EQ(windows.answerPathOpened, 0);
}

TEST_F(LoadAnsTest, OtherModesOpenTheAnswerPathDialog) {
  for (int mode : {0, 1, 3}) {
    desktop().options.demoMode = mode;
    desktop().loadAnswers();
  }
  EXPECT_EQ(windows.answerPathOpened, 3);
  EXPECT_TRUE(starter.started.empty());
}

// --- The options file as it comes with the program ---

TEST(ShippedOptions, IsTheDemoFileAndReadsBackWithoutAMessage) {
  EXPECT_EQ(std::string(shippedOptionsText()), demoText("PXOpt.INI"));
  TempFolder tmp;
  const AppFolder folder(tmp.path());
  ASSERT_TRUE(layShippedOptions(folder));
  EXPECT_FALSE(layShippedOptions(folder)) << "an options file there is kept";
  EXPECT_EQ(tmp.readText("PXOpt.INI"), demoText("PXOpt.INI"));
  EXPECT_EQ(namesIn(tmp.path()), Names{"PXOpt.INI"});

  ScriptedUi ui;
  OptionSettings s;
  ASSERT_TRUE(loadOptionSettings(folder, s, ui));
  EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].title << ": " << ui.messages[0].text;
  EXPECT_EQ(s.optimize, "Reliability");
  EXPECT_EQ(s.page1Dis, "By Item Number");
  EXPECT_EQ(s.page1Rel, "Mastery Items First");
  EXPECT_EQ(s.advAnaly, "KR20");
  EXPECT_EQ(s.pages1234, "All 4");
  EXPECT_EQ(s.gradeKey, ",90,80,70,60,0");
  EXPECT_EQ(s.demoMode, 1);
  EXPECT_EQ(s.discrimLevelCode, 1);
  EXPECT_EQ(s.masteryPercent, 90);
  EXPECT_TRUE(s.hasActiveSections);
}

// Each section offers every value the program knows for its key, one of them
// chosen; each alternative, once chosen, gives its setting.
TEST(ShippedOptions, OffersEveryAlternativeOfEveryKey) {
  const std::map<std::string, Names> expected = {
      {"Optimize", {"Reliability", "Discrimination"}},
      {"Page1Rel", {"Mastery Items First", "All Items in Order"}},
      {"Page1Dis", {"By Item Number", "By Item Difficulty", "Both"}},
      {"AdvAnaly", {"KR20", "Co alpha", "Answer key"}},
      {"Pages1234", {"All 4", "1"}},
      {"Export", {"None", "html", "html,xlsx", "all", "html,grades"}},
      {"GradeKey", {",90,80,70,60,0", ",92,83,75.0,66,0", ",92,83,75,66,0", "100,90,80,70,60,50,40,0"}},
      {"Demo1", {"None", "One answer file", "One scanner file", "Two answer files", "Two scanner files"}},
      {"DiscrimLevel1", {"1-5%", "1-10%", "1-20%", "1-50%"}},
      {"Mastery1", {"80%", "90%", "95%", "100%"}}};
  std::map<std::string, Names> offered;
  std::map<std::string, int> chosen;
  std::vector<std::string> lines;
  ASSERT_TRUE(readTextLines(demoFolder() / "PXOpt.INI", lines));
  for (const std::string& line : lines) {
    if (line.empty() || (line[0] != ' ' && line[0] != ';') || startsWith(line, std::string(10, ' '))) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(1, eq - 1);
    offered[key].push_back(trimRight(line.substr(eq + 1, line.find(';', 1) - eq - 1)));
    if (line[0] == ' ') ++chosen[key];
  }
  EXPECT_EQ(offered, expected);
  for (const auto& [key, values] : expected) EXPECT_EQ(chosen[key], 1) << key;

  const auto codeOf = [](const std::string& key, const std::string& value) {
    OptionSettings s;
    EXPECT_TRUE(storeOptionValue(key, value, s));
    return key == "Demo1" ? s.demoMode : key == "DiscrimLevel1" ? s.discrimLevelCode : s.masteryPercent;
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(codeOf("Demo1", expected.at("Demo1")[static_cast<std::size_t>(i)]), i);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(codeOf("DiscrimLevel1", expected.at("DiscrimLevel1")[static_cast<std::size_t>(i)]), i);
  EXPECT_EQ(codeOf("Mastery1", "100%"), 100);
  OptionSettings s;
  storeOptionValue("AdvAnaly", "Co alpha", s);
  EXPECT_EQ(s.advAnaly, "Co a");
  storeOptionValue("AdvAnaly", "Answer key", s);
  EXPECT_EQ(s.advAnaly, "Answ");
  // Every Export alternative is a list the desktop can write ("None": no file).
  for (const std::string& value : expected.at("Export")) {
    std::string error;
    EXPECT_TRUE(storeOptionValue("Export", value, s));
    EXPECT_TRUE(exportFormatsOption(s.exportFormats, error).has_value()) << value << ": " << error;
  }
}

// Laid out as the options dialog writes it: confirming every section's
// current choice and state rewrites the file byte for byte. Optimize and
// Demo1 are the active sections.
TEST(ShippedOptions, IsLaidOutAsTheOptionsDialogWritesIt) {
  TempFolder tmp;
  const AppFolder folder(tmp.path());
  ASSERT_TRUE(layShippedOptions(folder));
  ScriptedUi ui;
  bool viewActiveOnly = true;
  {
    OptionsDialog active(folder, ui, viewActiveOnly);
    EXPECT_EQ(active.sections(), (Names{"Optimize", "Demo1"}));
    active.toggleView();
    EXPECT_EQ(active.sections(), (Names{"Optimize", "Page1Rel", "Page1Dis", "AdvAnaly", "Pages1234", "Export",
                                        "GradeKey", "Demo1", "DiscrimLevel1", "Mastery1"}));
    const std::vector<int> optionCounts = {2, 2, 3, 3, 2, 5, 4, 5, 4, 4};
    for (int i = 0; i < static_cast<int>(active.sections().size()); ++i) {
      active.showSection(i);
      EXPECT_EQ(active.optionCount(), optionCounts[static_cast<std::size_t>(i)]) << active.sections()[i];
      const OptionsDialog::Choice current = active.buttons();
      ASSERT_GE(current.optionIndex, 0) << active.sections()[i];
      active.chooseOption(current.optionIndex);
      active.chooseActive(current.activeIndex);
    }
    EXPECT_TRUE(active.ok());
  }
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(tmp.readText("PXOpt.INI"), demoText("PXOpt.INI"));
}

// Start-up lays the shipped options into a new program folder, so the first
// start opens the options window on the active sections and then sets up the
// one-answer-file demonstration; a folder used before keeps its defaults.
TEST_F(DemonstrationTest, ANewProgramFolderGetsTheShippedFiles) {
  fs::remove(tmp.path() / "CustomS.INI");
  fs::remove_all(tmp.path() / "bin");
  start();
  EXPECT_EQ(tmp.readText("PXOpt.INI"), demoText("PXOpt.INI"));
  EXPECT_EQ(tmp.readText("CustomS.INI"), demoText("CustomS.INI"));
  for (const auto& name : practiceFileNames()) EXPECT_EQ(tmp.readText(std::string(name)), demoText(std::string(name)));
  EXPECT_EQ(windows.optionsOpened, 1);
  EXPECT_EQ(desktop().options.demoMode, 1);
  // The shipped site file: reports in the built-in viewer, nothing to complain about.
  EXPECT_EQ(ui.titles(), Names{"Clearing Four Process Folders"});
  EXPECT_EQ(desktop().custom.wordProcessorPath, kBuiltInViewer);
  EXPECT_EQ(desktop().custom.viewerPath, kDefaultViewer);
  EXPECT_EQ(desktop().state.answerFiles, Names{"206A.ANS"});
  EXPECT_EQ(tmp.readText("ANSWERS/206A.ANS"), demoText("206A.ANS"));
  EXPECT_TRUE(startsWith(desktop().state.messageArea, "DEMO: One Answer File."));
}

// When a practice file cannot be laid (a folder holds its name) the new
// folder gets the shipped options with no demonstration chosen.
TEST_F(DemonstrationTest, ANewFolderWithoutItsPracticeFilesGetsNoDemonstration) {
  fs::create_directories(tmp.path() / "206B.TXT");
  start();
  EXPECT_EQ(desktop().options.demoMode, 0);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(desktop().state.messageAreaVisible);
  const std::string options = tmp.readText("PXOpt.INI");
  EXPECT_NE(options.find("\r\n Demo1=None\r\n"), std::string::npos);
  EXPECT_NE(options.find("\r\n;Demo1=One answer file"), std::string::npos);
}

TEST_F(DemonstrationTest, AFolderUsedBeforeKeepsItsMissingOptionsFile) {
  fs::create_directories(tmp.path() / "KEEP");
  start();
  EXPECT_FALSE(tmp.exists("PXOpt.INI"));
  EXPECT_EQ(desktop().options.demoMode, 0);
  EXPECT_TRUE(ui.messages.empty());
}

// --- Practice test 206 through the real pipeline ---

struct IndexItem {
  int source = 0;
  std::string codes;  // the source option shown at A, B, ...
};

std::vector<IndexItem> indexItems(const std::string& name) {
  std::vector<std::string> lines;
  EXPECT_TRUE(readTextLines(demoFolder() / name, lines));
  std::vector<IndexItem> items;
  for (const auto& line : parseIndexLines(lines).itemLines)
    items.push_back({static_cast<int>(leadingNumber(mid(line, 5, 3))), optionCodes(line)});
  return items;
}

// A's marks written on version B: each answer moves to B's position of the
// same source question and to B's letter of the same source option.
std::string onVersionB(const std::string& aMarks) {
  const auto a = indexItems("206A.IAI"), b = indexItems("206B.IAI");
  std::string out(a.size(), ' ');
  for (std::size_t p = 0; p < a.size(); ++p) {
    if (aMarks[p] == ' ') continue;
    const char code = a[p].codes.at(static_cast<std::size_t>(aMarks[p] - 'A'));
    for (std::size_t q = 0; q < b.size(); ++q)
      if (b[q].source == a[p].source) out[q] = static_cast<char>('A' + b[q].codes.find(code));
  }
  return out;
}

struct PipelineFolder {
  TempFolder tmp;
  AppFolder folder{tmp.path()};
  OptionSettings options = defaultOptionSettings();
  ScriptedUi ui;
  AnalysisRun run;
  Context ctx{run, options, folder, ui};
  bool unkept = false;

  PipelineFolder() {
    fs::create_directories(folder.results());
    ctx.clock.fixedTime = "9:05:07 AM";
    ctx.clock.fixedDate = "12/13/2026";
  }
  ProcessOutcome process(const Names& files, const std::string& reference = "") {
    return processCommand(ctx, ProcessRequest{files, reference}, unkept);
  }
};

// The percent score in each stage (-1: no entry) of the student with stage-0
// sequence number `seq`.
std::vector<int> stageScores(const RunResults& results, int seq) {
  std::vector<int> scores(6, -1);
  for (int stage = 0; stage <= 5; ++stage)
    for (const StudentScore& entry : results.stages[static_cast<std::size_t>(stage)].students)
      if (entry.sequence == seq) scores[static_cast<std::size_t>(stage)] = entry.percent;
  return scores;
}

// Version B merged through the index files onto A's reference is scored on
// A's question order: a B student who gave an A student's answers (on B's
// sheet, in B's order and letters) gets the A student's score in every stage.
TEST(PracticeTest206, VersionBMergedOntoAScoresLikeVersionA) {
  PipelineFolder p;
  const std::vector<std::string> aLines = [] {
    std::vector<std::string> l;
    readTextLines(demoFolder() / "206A.ANS", l);
    return l;
  }();
  const std::string aStudent = aLines[4];  // 700540318: two omitted answers
  const std::string aMarks = padRight(midToEnd(aStudent, 11), 40);
  const std::string bMarks = onVersionB(aMarks);
  ASSERT_NE(bMarks, aMarks) << "the versions differ";
  p.tmp.writeText("ANSWERS/206A.ANS", demoText("206A.ANS"));
  p.tmp.writeText("ANSWERS/206B.ANS", demoText("206B.ANS") + "TWINOFA03 " + bMarks + CRLF);
  p.tmp.writeText("IAINDEX/206A.IAI", demoText("206A.IAI"));
  p.tmp.writeText("IAINDEX/206B.IAI", demoText("206B.IAI"));

  const ProcessOutcome outcome = p.process({"206A.ANS", "206B.ANS"}, "206a.iai");
  ASSERT_TRUE(outcome.ran);
  EXPECT_EQ(p.run.analysisKind, AnalysisKind::VersionsWithIndex);
  EXPECT_EQ(p.run.studentCount, 28 + 26 + 1);
  EXPECT_EQ(outcome.report, p.folder.results() / "OptRel.txt");
  EXPECT_TRUE(p.ui.messages.empty()) << p.ui.messages[0].title;

  // The merged line reads like the A sheet.
  const auto twin = std::find_if(p.run.answerLines.begin(), p.run.answerLines.end(),
                                 [](const std::string& l) { return startsWith(l, "TWINOFA03"); });
  ASSERT_NE(twin, p.run.answerLines.end());
  EXPECT_EQ(padRight(midToEnd(*twin, 11), 40), aMarks);

  // Both students, found by their marks, score alike in all six stages.
  std::vector<int> seqs;
  for (int i = 1; i <= p.run.studentCount; ++i)
    if (mid(p.run.studentLines[static_cast<std::size_t>(i)], 11, 40) == aMarks)
      seqs.push_back(p.run.sequenceNumbers[static_cast<std::size_t>(i)]);
  ASSERT_EQ(seqs.size(), 2u);
  const std::vector<int> aScores = stageScores(outcome.results, seqs[0]);
  EXPECT_GT(aScores[0], 0);
  EXPECT_EQ(std::count(aScores.begin(), aScores.end(), -1), 1) << "only stage 1, the best 50 of 40, is empty";
  EXPECT_EQ(stageScores(outcome.results, seqs[1]), aScores);
}

// The reference's key must stand in the first answer file: B first against
// A's reference stops the run before any report is written.
TEST(PracticeTest206, VersionBFirstAgainstAsReferenceFailsTheKeyCheck) {
  PipelineFolder p;
  for (const auto& name : {"206A.ANS", "206B.ANS"}) p.tmp.writeText(std::string("ANSWERS/") + name, demoText(name));
  for (const auto& name : {"206A.IAI", "206B.IAI"}) p.tmp.writeText(std::string("IAINDEX/") + name, demoText(name));
  EXPECT_THROW(p.process({"206B.ANS", "206A.ANS"}, "206a.iai"), ProgramEnd);
  EXPECT_EQ(p.ui.titles(), Names{"Keys Do Not Match"});
  EXPECT_EQ(namesIn(p.folder.results()), Names{});
}

// vtn_convert run as the program it is, waited for; its status.
int runConverter(const fs::path& folder) {
  const std::string exe = (fs::path(VELTRANE_BINARY).parent_path() / "vtn_convert").string();
  std::vector<std::string> args{exe, "--folder", folder.string(), "--no-restart", "QWAbshl7"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The scanner file of version A, converted, scores exactly like the answer
// file of version A: the same report, byte for byte, in both modes.
TEST(PracticeTest206, ConvertedScannerFileScoresLikeTheAnswerFile) {
  for (const char* mode : {"Reliability", "Discrimination"}) {
    PipelineFolder converted, direct;
    converted.tmp.writeText("SCANNER/206A.TXT", demoText("206A.TXT"));
    ASSERT_EQ(runConverter(converted.tmp.path()), 0);
    direct.tmp.writeText("ANSWERS/206A.ANS", demoText("206A.ANS"));
    converted.options.optimize = direct.options.optimize = mode;

    const ProcessOutcome a = converted.process({"206A.ANS"});
    const ProcessOutcome b = direct.process({"206A.ANS"});
    ASSERT_TRUE(a.ran && b.ran) << mode;
    const std::string report = TempFolder::readFile(b.report);
    EXPECT_GT(report.size(), 5000u) << mode;
    EXPECT_EQ(TempFolder::readFile(a.report), report) << mode;
  }
}

// The converter's failure reaches the restarted window: version B's scanner
// file loses a field on its line 14, version A converts. The window names
// file and line, lists what was converted, and the log is used up.
struct FailedConversionCase {
  const char* name;
  const char* demo1;
  bool damageA;            // both files fail: nothing converted
  std::string areaStart;   // the message area's first line
};

class FailedConversion : public DemonstrationTest, public ::testing::WithParamInterface<FailedConversionCase> {};

TEST_P(FailedConversion, TheRestartedWindowShowsWhatFailed) {
  const FailedConversionCase& c = GetParam();
  chooseDemo(c.demo1);
  const auto damaged = [](std::string text) {
    std::size_t at = 0;
    for (int line = 1; line < 14; ++line) at = text.find('\n', at) + 1;
    text.erase(text.find(',', text.find(',', at) + 1), 1);  // two fields run together
    return text;
  };
  tmp.writeText("SCANNER/206A.TXT", c.damageA ? damaged(demoText("206A.TXT")) : demoText("206A.TXT"));
  tmp.writeText("SCANNER/206B.TXT", damaged(demoText("206B.TXT")));
  ASSERT_EQ(runConverter(tmp.path()), 1);
  start("QWAbshl7");

  const std::string failedB = "SCANNER/206B.TXT:14: expected 42 fields as on line 1, found 41";
  const std::string converted =
      c.damageA ? "Nothing was converted." : "Converted:" + CRLF + "  SCANNER/206A.TXT -> ANSWERS/206A.ANS (28 students)";
  const std::string failed = c.damageA ? "  SCANNER/206A.TXT:14: expected 42 fields as on line 1, found 41" + CRLF +
                                             "  " + failedB
                                       : "  " + failedB;
  ASSERT_EQ(ui.titles(), Names{"Conversion Failed"});
  EXPECT_EQ(ui.messages[0].icon, Icon::Warning);
  EXPECT_EQ(ui.messages[0].text, "The scanner-file converter could not convert every file." + CRLF + CRLF +
                                     converted + CRLF + "Not converted:" + CRLF + failed);
  EXPECT_TRUE(desktop().state.messageAreaVisible);
  EXPECT_EQ(desktop().state.messageArea, c.areaStart + "The conversion failed." + CRLF + converted + CRLF +
                                             "Not converted:" + CRLF + failed);
  EXPECT_EQ(desktop().state.messageArea.find('"'), std::string::npos);
  EXPECT_FALSE(tmp.exists("RDXTEMP/Conversion.txt"));
  EXPECT_FALSE(tmp.exists("VTNTEMP")) << "nothing is set up after a restart";

  // A later restart has nothing to report.
  ui.messages.clear();
  d.reset();
  start("QWAbshl7");
  EXPECT_TRUE(ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FailedConversion,
    ::testing::Values(FailedConversionCase{"OneFileFailed", "Two scanner files", false, "DEMO: Two Scanner Files.  "},
                      FailedConversionCase{"NothingConverted", "One scanner file", true, "DEMO: One Scanner File.  "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrane
