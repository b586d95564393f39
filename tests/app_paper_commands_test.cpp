// Load Ans's "Scan Sheets..." and "Print Sheets..." with veltrane-paper
// replaced by a scripted runner: the copies in SCANS, the review loop, the
// messages, and that nothing a teacher made is replaced.
#include "app/paper_commands.h"

#include <gtest/gtest.h>

#include <functional>

#include "recording_starter.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

// veltrane-paper as a script: each run is recorded and answered by the next
// step, which may look at and write files in the working folder.
class ScriptedRunner : public PaperRunner {
public:
  using Step = std::function<Result(const fs::path& here, const std::vector<std::string>& args)>;
  Result run(const fs::path& here, const std::vector<std::string>& args) override {
    // The look at the first sheet's title before the name is asked.
    if (!args.empty() && args[0] == "sheet-title") {
      titleAsked.push_back(args.at(1));
      return {0, {sheetTitle}, ""};
    }
    calls.push_back(args);
    folders.push_back(here);
    if (steps.empty()) return {-1, {}, "no step left"};
    Step step = steps.front();
    steps.erase(steps.begin());
    return step(here, args);
  }
  std::vector<Step> steps;
  std::vector<std::vector<std::string>> calls;
  std::vector<fs::path> folders;
  std::string sheetTitle;               // what sheet-title says
  std::vector<std::string> titleAsked;  // the scans it was asked about
};

class ScriptedReview : public ScanWindows {
public:
  bool review(ReviewSession& session) override {
    ++opened;
    return onReview ? onReview(session) : false;
  }
  std::function<bool(ReviewSession&)> onReview;
  int opened = 0;
};

// A review list as veltrane-paper writes it: a question whose reason holds a
// comma (so it is quoted), an ID problem, and a version.
const char* const kReviewList =
    "file,page,id,question,reason,darkness,image,answer\r\n"
    "class.png,1,123456789,q3,\"faint or partial mark on A, C\",A=0.10 B=0.02 C=0.45 D=0.03,rows/1-p1-q3.png,\r\n"
    "class.png,2,,,ID unreadable: column 4: faint,,rows/1-p2-id.png,\r\n"
    "2-class.png,1,555,version,no version marked,A=0.01 B=0.02,,\r\n";

std::string readFile(const fs::path& p) { return TempFolder::readFile(p); }

class ScanSheetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(folder.answers());
    tmp.writeText("in/one/class.png", "first scan");
    tmp.writeText("in/two/class.png", "second scan");
    scans = {tmp.path() / "in/one/class.png", tmp.path() / "in/two/class.png"};
  }
  TempFolder tmp;
  AppFolder folder{tmp.path()};
  ScriptedUi ui;
  ScriptedRunner runner;
  ScriptedReview windows;
  std::vector<fs::path> scans;
};

// The whole way: copies under names of their own, a first reading with rows
// to review, the teacher's decisions by key and by typing, a second reading
// with the filled list, and the answer file's name returned for box 1.
TEST_F(ScanSheetsTest, ReviewedScanWritesTheAnswerFile) {
  runner.sheetTitle = "Science_Quiz_3";
  ui.inputs.push_back(std::string("QUIZ"));
  runner.steps.push_back([](const fs::path& here, const std::vector<std::string>&) {
    EXPECT_EQ(readFile(here / "class.png"), "first scan");
    EXPECT_EQ(readFile(here / "2-class.png"), "second scan");
    std::ofstream(here / "review.csv", std::ios::binary) << kReviewList;
    fs::create_directories(here / "rows");
    std::ofstream(here / "rows/1-p2-page.png") << "the whole page";
    return PaperRunner::Result{1, {"pages 3", "page 1"}, "veltrane: 3 readings are left to review\n"};
  });
  windows.onReview = [](ReviewSession& s) {
    EXPECT_EQ(s.count(), 3);
    EXPECT_EQ(s.item().question, "q3");
    EXPECT_EQ(s.item().image.filename(), "1-p1-q3.png");
    EXPECT_EQ(s.choices(), (std::vector<std::string>{"A", "B", "C", "D", "BLANK", "Z"}));
    EXPECT_TRUE(s.item().pagePicture.empty()) << "a question has no page picture";
    EXPECT_TRUE(s.key('c'));
    EXPECT_TRUE(s.next());
    EXPECT_TRUE(s.item().isId());
    EXPECT_EQ(s.item().pagePicture.filename(), "1-p2-page.png") << "the page beside the ID's picture";
    EXPECT_TRUE(s.choose("123"));
    EXPECT_TRUE(s.next());
    EXPECT_TRUE(s.key('b'));
    EXPECT_EQ(s.pending(), 0);
    return true;
  };
  runner.steps.push_back([this](const fs::path& here, const std::vector<std::string>&) {
    EXPECT_EQ(readFile(here / "review.csv"),
              "file,page,id,question,reason,darkness,image,answer\r\n"
              "class.png,1,123456789,q3,\"faint or partial mark on A, C\",A=0.10 B=0.02 C=0.45 D=0.03,"
              "rows/1-p1-q3.png,C\r\n"
              "class.png,2,,,ID unreadable: column 4: faint,,rows/1-p2-id.png,123\r\n"
              "2-class.png,1,555,version,no version marked,A=0.01 B=0.02,,B\r\n");
    return PaperRunner::Result{0, {(folder.answers() / "QUIZ.ANS").string()}, "veltrane: 1 answer with several marks\n"};
  });

  EXPECT_EQ(scanSheets(folder, ui, runner, windows, scans, "2026-12-14 09-30-05"), std::vector<std::string>{"QUIZ.ANS"});
  const fs::path here = tmp.path() / "SCANS" / "2026-12-14 09-30-05";
  EXPECT_EQ(ui.offered, std::vector<std::string>{"Science_Quiz_3"}) << "the title the sheet's code carries";
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.folders[0], here);
  EXPECT_EQ(runner.calls[0], (std::vector<std::string>{"scan", "--folder", tmp.path().string(), "--name", "QUIZ",
                                                        "--review", "review.csv", "--row-images", "rows", "--progress",
                                                        "class.png", "2-class.png"}));
  EXPECT_EQ(runner.calls[1], runner.calls[0]);
  EXPECT_EQ(windows.opened, 1);
  EXPECT_EQ(ui.titles(), std::vector<std::string>{"Sheets Scanned"});
  EXPECT_EQ(ui.messages[0].text,
            "Written to ANSWERS: QUIZ.ANS.  The scans and the review are kept in SCANS/2026-12-14 09-30-05/.\n"
            "1 answer with several marks");
  // The teacher's files are as they were.
  EXPECT_EQ(tmp.readText("in/one/class.png"), "first scan");
}

// Closing the review keeps the decisions made so far in the session folder
// and writes nothing; a second scan in the same second gets a folder of its own.
TEST_F(ScanSheetsTest, UnfinishedReviewKeepsItsDecisions) {
  fs::create_directories(tmp.path() / "SCANS" / "S");
  ui.inputs.push_back(std::string("QUIZ"));
  runner.steps.push_back([](const fs::path& here, const std::vector<std::string>&) {
    std::ofstream(here / "review.csv", std::ios::binary) << kReviewList;
    return PaperRunner::Result{1, {}, "veltrane: 3 readings are left to review\n"};
  });
  windows.onReview = [](ReviewSession& s) {
    EXPECT_TRUE(s.key(' '));
    return false;
  };
  EXPECT_TRUE(scanSheets(folder, ui, runner, windows, scans, "S").empty());
  EXPECT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.folders[0].filename(), "S 2");
  const std::string kept = tmp.readText("SCANS/S 2/review.csv");
  EXPECT_NE(kept.find("rows/1-p1-q3.png,BLANK\r\n"), std::string::npos) << kept;
  EXPECT_EQ(ui.titles(), std::vector<std::string>{"Review Not Finished"});
  EXPECT_EQ(ui.messages[0].text,
            "2 of 3 readings are left to review; the decisions so far are kept in SCANS/S 2/review.csv.  "
            "Nothing was written to ANSWERS.");
}

// A review redone from a folder of SCANS: the earlier decisions come up as
// the rows' answers, the window opens on the row left undecided, and what
// the teacher changes is what the second reading gets.
TEST_F(ScanSheetsTest, RedoneReviewStartsFromTheEarlierDecisions) {
  std::string earlier = kReviewList;
  earlier.replace(earlier.find("q3.png,\r\n"), 9, "q3.png,C\r\n");
  earlier.replace(earlier.find("id.png,\r\n"), 9, "id.png,123\r\n");
  tmp.writeText("SCANS/old/review.csv", earlier);
  ui.inputs.push_back(std::string("QUIZ"));
  runner.steps.push_back([](const fs::path& here, const std::vector<std::string>&) {
    std::ofstream(here / "review.csv", std::ios::binary) << kReviewList;
    return PaperRunner::Result{1, {}, ""};
  });
  windows.onReview = [](ReviewSession& s) {
    EXPECT_EQ(s.position(), 2) << "the version is the one row left";
    EXPECT_TRUE(s.key('a'));
    EXPECT_TRUE(s.previous());
    EXPECT_TRUE(s.previous());
    EXPECT_EQ(s.item().answer, "C");
    EXPECT_TRUE(s.key('d'));
    return true;
  };
  runner.steps.push_back([&](const fs::path& here, const std::vector<std::string>&) {
    const std::string list = readFile(here / "review.csv");
    for (const char* decided : {"q3.png,D\r\n", "id.png,123\r\n", "A=0.01 B=0.02,,A\r\n"})
      EXPECT_NE(list.find(decided), std::string::npos) << decided << " in\n" << list;
    return PaperRunner::Result{0, {(folder.answers() / "QUIZ.ANS").string()}, ""};
  });
  EXPECT_EQ(scanSheets(folder, ui, runner, windows, scans, "new", tmp.path() / "SCANS/old/review.csv"),
            std::vector<std::string>{"QUIZ.ANS"});
  EXPECT_EQ(tmp.readText("SCANS/old/review.csv"), earlier) << "the earlier session is kept as it was";
}

// A scan that cannot be read: the reader's own words, without its name in
// front; a stop or crash (status -1) says so too.
TEST_F(ScanSheetsTest, FailuresAreToldAndNothingIsWritten) {
  ui.inputs = {std::string("QUIZ"), std::string("QUIZ")};
  runner.steps.push_back([](const fs::path&, const std::vector<std::string>&) {
    return PaperRunner::Result{1, {"pages 2"}, "veltrane: class.png: the file is empty\n"};
  });
  runner.steps.push_back([](const fs::path&, const std::vector<std::string>&) {
    return PaperRunner::Result{-1, {}, "The scan was stopped."};
  });
  EXPECT_TRUE(scanSheets(folder, ui, runner, windows, scans, "A").empty());
  EXPECT_TRUE(scanSheets(folder, ui, runner, windows, scans, "B").empty());
  EXPECT_EQ(windows.opened, 0);
  ASSERT_EQ(ui.titles(), (std::vector<std::string>{"Scan Not Possible", "Scan Not Possible"}));
  EXPECT_EQ(ui.messages[0].text, "class.png: the file is empty\nNothing was written to ANSWERS.");
  EXPECT_EQ(ui.messages[1].text, "The scan was stopped.\nNothing was written to ANSWERS.");
}

// The name is asked again until it fits and names no answer file already in
// ANSWERS (any case); blanks and signs become '_' as Print Sheets makes its
// names; Cancel leaves no trace: no session folder, no run. The first offer
// is the scan's name when its sheet carries no title.
TEST_F(ScanSheetsTest, NameIsAskedUntilItFits) {
  tmp.writeText("ANSWERS/quiz.ans", "kept");
  tmp.writeText("ANSWERS/my_quiz_.ans", "kept");
  ui.inputs = {std::string("QUIZ"), std::string(" - "), std::string("my quiz!"), std::nullopt};
  EXPECT_TRUE(scanSheets(folder, ui, runner, windows, scans, "S").empty());
  EXPECT_EQ(runner.titleAsked, std::vector<std::string>{scans.front().string()});
  EXPECT_EQ(ui.offered, (std::vector<std::string>{"class", "QUIZ", "-", "my_quiz_"}));
  EXPECT_EQ(ui.titles(), (std::vector<std::string>{"Scan Sheets", "Scan Sheets", "Scan Sheets"}));
  EXPECT_EQ(ui.messages[0].text, "ANSWERS already holds QUIZ.ANS; it is kept.  Choose another name.");
  EXPECT_EQ(ui.messages[1].text, "\"-\" cannot name an answer file: use letters and digits.");
  EXPECT_EQ(ui.messages[2].text, "ANSWERS already holds my_quiz_.ANS; it is kept.  Choose another name.");
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_FALSE(tmp.exists("SCANS"));
  EXPECT_EQ(tmp.readText("ANSWERS/quiz.ans"), "kept");

  EXPECT_TRUE(scanSheets(folder, ui, runner, windows, {}, "S").empty());
  EXPECT_EQ(ui.titles().back(), "No Scans Found");
}

// What each kind of row accepts, by button, key or typing.
TEST(ReviewSession, AnswersFitTheRow) {
  std::vector<ReviewItem> rows(4);
  rows[0].question = "q1";
  rows[0].options = {"A", "B", "C", "D"};
  rows[1].question = "version";
  rows[1].options = {"A", "B"};
  rows[2].question = "";  // the ID
  rows[3].question = "page1";  // a page not read: typed whole, or left out
  struct Case {
    int row;
    char key;          // 0: typed instead
    const char* typed;
    bool kept;
    const char* answer;
  };
  const Case cases[] = {
      {0, 'b', "", true, "B"},     {0, 'E', "", false, ""},         {0, ' ', "", true, "BLANK"},
      {0, 'z', "", true, "Z"},     {0, '1', "", false, ""},         {0, 0, "blank", true, "BLANK"},
      {0, 0, "AB", false, ""},     {1, ' ', "", false, ""},         {1, 'Z', "", false, ""},
      {1, 'a', "", true, "A"},     {2, 'A', "", false, ""},         {2, 0, " 12a ", true, "12a"},
      {2, 0, "1234567890", false, ""}, {2, 0, "", false, ""},       {2, 0, "1 2", false, ""},
      {3, 'a', "", false, ""},     {3, 0, " out", true, "OUT"},     {3, 0, "42 ab-dz, c", true, "42 AB-DZ, C"},
      {3, 0, "42 A/B", false, ""}, {3, 0, " - ", false, ""},
  };
  for (const Case& c : cases) {
    std::vector<ReviewItem> items = rows;
    for (int i = 0; i < c.row; ++i) items[static_cast<std::size_t>(i)].answer = "decided";
    ReviewSession s(items);  // opens on the first undecided row
    ASSERT_EQ(s.position(), c.row);
    const bool kept = c.key != 0 ? s.key(c.key) : s.choose(c.typed);
    EXPECT_EQ(kept, c.kept) << "row " << c.row << " key '" << c.key << "' typed \"" << c.typed << "\"";
    EXPECT_EQ(items[static_cast<std::size_t>(c.row)].answer, c.answer) << "row " << c.row << " typed " << c.typed;
  }
  // Buttons: a question's letters with Blank and Several; a version's letters only.
  std::vector<ReviewItem> items = rows;
  ReviewSession s(items);
  EXPECT_EQ(s.choices(), (std::vector<std::string>{"A", "B", "C", "D", "BLANK", "Z"}));
  items[0].answer = "A";
  ASSERT_TRUE(s.next());
  EXPECT_EQ(s.choices(), (std::vector<std::string>{"A", "B"}));
  items[1].answer = "A";
  items[2].answer = "42";
  ASSERT_TRUE(s.next());
  EXPECT_EQ(s.choices(), std::vector<std::string>{"OUT"});
}

// Enter goes to the next undecided row, wrapping round; it starts at the
// first undecided one. Once all are decided it goes on row by row, so that
// Enter alone never ends the review; a single decided row has nowhere to go.
TEST(ReviewSession, NextSkipsDecidedRows) {
  std::vector<ReviewItem> items(4);
  for (auto& i : items) {
    i.question = "q1";
    i.options = {"A", "B"};
  }
  items[0].answer = "A";
  items[2].answer = "B";
  ReviewSession s(items);
  EXPECT_EQ(s.position(), 1);
  EXPECT_EQ(s.pending(), 2);
  EXPECT_TRUE(s.next());
  EXPECT_EQ(s.position(), 3);
  EXPECT_TRUE(s.next());
  EXPECT_EQ(s.position(), 1);
  s.key('a');
  EXPECT_TRUE(s.next());
  EXPECT_EQ(s.position(), 3);
  s.key('a');
  EXPECT_EQ(s.pending(), 0);
  EXPECT_TRUE(s.next());
  EXPECT_EQ(s.position(), 0);
  EXPECT_TRUE(s.next());
  EXPECT_EQ(s.position(), 1);

  std::vector<ReviewItem> one(1);
  one[0].question = "q1";
  one[0].options = {"A", "B"};
  ReviewSession single(one);
  single.key('b');
  EXPECT_FALSE(single.next());
  EXPECT_EQ(single.position(), 0);
}

TEST(ReviewList, RefusesWhatIsNoReviewList) {
  TempFolder tmp;
  struct Case {
    const char* text;
    const char* problem;
  };
  for (const Case& c : {Case{"", "review.csv: the file is empty"},
                        Case{"name,score\r\nAnn,3\r\n",
                             "review.csv:1: expected the header of a review list (file,page,id,question,reason,...,answer)"},
                        Case{"file,page,id,question,reason,answer\r\na.png,1,,q1,faint\r\n",
                             "review.csv:2: expected 6 fields, found 5"}}) {
    tmp.writeText("review.csv", c.text);
    std::string problem;
    EXPECT_FALSE(ReviewList::read(tmp.path() / "review.csv", problem));
    EXPECT_EQ(problem, c.problem);
  }
  std::string problem;
  EXPECT_FALSE(ReviewList::read(tmp.path() / "none.csv", problem));
}

TEST(PaperProgress, Lines) {
  struct Case {
    const char* line;
    bool parsed, total;
    int number;
  };
  for (const Case& c : {Case{"pages 12", true, true, 12}, Case{"page 3", true, false, 3}, Case{"page 0", true, false, 0},
                        Case{"page", false, false, 0}, Case{"pages ", false, false, 0}, Case{"page 3x", false, false, 0},
                        Case{"page -1", false, false, 0}, Case{"page 12345678901", false, false, 0},
                        Case{"/tmp/ANSWERS/QUIZ.ANS", false, false, 0}}) {
    const auto p = parseProgressLine(c.line);
    ASSERT_EQ(p.has_value(), c.parsed) << c.line;
    if (p) {
      EXPECT_EQ(p->total, c.total) << c.line;
      EXPECT_EQ(p->number, c.number) << c.line;
    }
  }
}

TEST(ScansInFolder, PicturesAndPdfsInNameOrder) {
  TempFolder tmp;
  for (const char* name : {"b.png", "a.PDF", "c.tiff", "d.JPG", "e.HEIC", "f.webp", "notes.txt", "scan.csv"}) tmp.writeText(name, "x");
  fs::create_directories(tmp.path() / "sub.png");
  std::vector<std::string> names;
  for (const auto& p : scansInFolder(tmp.path())) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"a.PDF", "b.png", "c.tiff", "d.JPG", "e.HEIC", "f.webp"}));
}

// The sheet goes to RESULTS under a name of its own and is opened; a failed
// run names the reason; sizes out of range run nothing.
TEST(PrintSheets, WritesANewPdfAndOpensIt) {
  TempFolder tmp;
  AppFolder folder(tmp.path());
  ScriptedUi ui;
  ScriptedRunner runner;
  RecordingStarter starter;
  tmp.writeText("RESULTS/Unit_3.pdf", "kept");
  runner.steps.push_back([](const fs::path&, const std::vector<std::string>& args) {
    std::ofstream(args.back()) << "%PDF";
    return PaperRunner::Result{0, {args.back()}, ""};
  });
  const auto pdf = printSheets(folder, ui, runner, starter, SheetRequest{30, 4, " Unit 3 ", 6, true}, "open");
  ASSERT_TRUE(pdf);
  EXPECT_EQ(*pdf, folder.results() / "Unit_3-2.pdf");
  EXPECT_EQ(runner.calls[0],
            (std::vector<std::string>{"sheet", "--folder", tmp.path().string(), "--questions", "30", "--choices", "4",
                                      "--id-digits", "6", "--paper", "letter", "--title", "Unit 3", "--out",
                                      pdf->string()}));
  EXPECT_EQ(starter.started, (std::vector<std::vector<std::string>>{{"open", pdf->string()}}));
  EXPECT_EQ(tmp.readText("RESULTS/Unit_3.pdf"), "kept");
  EXPECT_TRUE(ui.messages.empty());

  runner.steps.push_back([](const fs::path&, const std::vector<std::string>&) {
    return PaperRunner::Result{1, {}, "veltrane: /x/RESULTS/sheet.pdf: cannot be written\n"};
  });
  EXPECT_FALSE(printSheets(folder, ui, runner, starter, SheetRequest{}, "open"));
  EXPECT_EQ(ui.messages.back().title, "Sheets Not Written");
  EXPECT_EQ(ui.messages.back().text, "/x/RESULTS/sheet.pdf: cannot be written");

  for (const SheetRequest& wrong : {SheetRequest{0, 5, ""}, SheetRequest{201, 5, ""}, SheetRequest{40, 1, ""},
                                    SheetRequest{40, 11, ""}, SheetRequest{40, 5, "", -1}, SheetRequest{40, 5, "", 10}})
    EXPECT_FALSE(printSheets(folder, ui, runner, starter, wrong, "open"));
  EXPECT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(starter.started.size(), 1u);
}

// No viewer took the PDF: the message says where it is and Yes opens its
// folder; No opens nothing more.
TEST(OpenWritten, SaysWhereTheFileIsAndOffersItsFolder) {
  ScriptedUi ui;
  RecordingStarter starter;
  starter.failures.push_back(StartFailure{0, "xdg-open ended with status 3"});
  ui.answers.push_back(Answer::Yes);
  EXPECT_FALSE(openWritten(ui, starter, "Print Slips", "/t/RESULTS/Q-slips.pdf", "open"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Print Slips");
  EXPECT_EQ(ui.messages[0].text,
            "Q-slips.pdf is written, but no program opened it (xdg-open ended with status 3; is a PDF viewer "
            "installed?).\n\nThe file is in /t/RESULTS\n\nOpen that folder?");
  EXPECT_EQ(starter.started,
            (std::vector<std::vector<std::string>>{{"open", "/t/RESULTS/Q-slips.pdf"}, {"open", "/t/RESULTS"}}));

  starter.failures.push_back(StartFailure{2, "No such file or directory"});
  ui.answers.push_back(Answer::No);
  EXPECT_FALSE(openWritten(ui, starter, "Print Sheets", "/t/RESULTS/a.pdf", "open"));
  EXPECT_EQ(starter.started.size(), 3u);
  EXPECT_TRUE(openWritten(ui, starter, "Print Sheets", "/t/RESULTS/a.pdf", "open"));
  EXPECT_EQ(ui.messages.size(), 2u);
}

// The opener's verdict: a program that ends at once with a failure is a
// failure; one that ends well or is still running is not.
TEST(SpawnStarter, OpenWaitsForTheOpenersVerdict) {
  SpawnStarter starter;
  starter.verdictMs = 3000;
  const auto failed = starter.open({"/bin/sh", "-c", "exit 3"});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->description, "/bin/sh ended with status 3");
  EXPECT_FALSE(starter.open({"/bin/sh", "-c", "exit 0"}));
  starter.verdictMs = 100;
  EXPECT_FALSE(starter.open({"/bin/sh", "-c", "sleep 1"}));
  EXPECT_TRUE(starter.open({"/no/such/opener", "x"}));
}

}  // namespace
}  // namespace veltrane
