// What the desktop does with a run's item analysis: the files of the Export
// option beside the report, their opening from box 3, the results view (F3),
// and other tools' exports dropped on box 1.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/critical_r.h"
#include "app/desktop.h"
#include "app/site_file.h"
#include "core/text.h"
#include "recording_starter.h"
#include "scripted_ui.h"
#include "scripted_windows.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

// Eight students, six items. Everyone answers item 1 right (no_variance).
const std::vector<std::string> kClass = {
    "999000111 ABCDEA", "S01       ABCDEA", "S02       ABCDEB", "S03       ABCDAA", "S04       ABCAEC",
    "S05       ABBDAB", "S06       AACAEA", "S07       ACBBAA", "S08       ADDDCC",
};

class ResultsTest : public ::testing::Test {
protected:
  void SetUp() override {
    tmp.writeText("bin/writer", "");
    tmp.writeLines("CustomS.INI", {"WordPro=" + (tmp.path() / "bin/writer").string() + " ;"});
    tmp.writeLines("ANSWERS/Quiz.ANS", kClass);
    tmp.writeText("RESULTS/Old.txt", "old");
  }
  void start(const std::string& optimize, const std::string& exportValue) {
    tmp.writeLines("PXOpt.INI", {"[Optimize]", " Optimize=" + optimize, "", "[Export]", " Export=" + exportValue,
                                 "", "; end"});
    desktop.startUp("");
    ui.messages.clear();
  }
  void process() {
    desktop.setAnswerSelected({true});
    desktop.process();
  }
  bool listed(const std::string& name) const {
    const auto& files = desktop.state.resultsFiles;
    return std::find(files.begin(), files.end(), name) != files.end();
  }
  std::string selectedResult() const {
    const int i = desktop.state.resultsIndex;
    return i < 0 ? std::string() : desktop.state.resultsFiles[static_cast<std::size_t>(i)];
  }
  int resultsIndexOf(const std::string& name) const {
    const auto& files = desktop.state.resultsFiles;
    return static_cast<int>(std::find(files.begin(), files.end(), name) - files.begin());
  }

  TempFolder tmp;
  ScriptedUi ui;
  RecordingStarter starter;
  ScriptedWindows windows;
  Desktop desktop{AppFolder(tmp.path()), ui, starter, windows};
};

// --- Export after Process ---

TEST_F(ResultsTest, ProcessWritesTheChosenFilesBesideTheReportAndBoxThreeListsThem) {
  tmp.writeText("RESULTS/OptRel.json", "from an earlier run");
  start("Reliability", "html,csv");
  process();
  EXPECT_EQ(ui.count("Export Failed"), 0);
  for (const char* name : {"OptRel.txt", "OptRel.html", "OptRel-items.csv", "OptRel-options.csv",
                           "OptRel-students.csv"}) {
    EXPECT_TRUE(tmp.exists(std::string("RESULTS/") + name)) << name;
    EXPECT_TRUE(listed(name)) << name;
  }
  EXPECT_FALSE(tmp.exists("RESULTS/OptRel.json")) << "a format not chosen is not left to contradict the run";
  EXPECT_FALSE(listed("OptRel.json"));
  EXPECT_TRUE(tmp.exists("RESULTS/Old.txt"));
  EXPECT_EQ(selectedResult(), "OptRel.txt") << "the report, not an export, is selected";
  const std::string html = tmp.readText("RESULTS/OptRel.html");
  EXPECT_NE(html.find("<svg"), std::string::npos);
  EXPECT_NE(html.find("Quiz"), std::string::npos) << "the run's title";
  EXPECT_TRUE(startsWith(tmp.readText("RESULTS/OptRel-items.csv"), "item,key,n,p,r_it,r_ir,"));

  // The default, None, writes nothing and takes away what the last run wrote.
  start("Reliability", "None");
  process();
  EXPECT_TRUE(tmp.exists("RESULTS/OptRel.txt"));
  EXPECT_FALSE(tmp.exists("RESULTS/OptRel.html"));
  EXPECT_FALSE(listed("OptRel-items.csv"));
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().title;
}

// A file that cannot be written is named with the reason; the report stays,
// and the other formats are still written.
TEST_F(ResultsTest, AFailedExportNamesTheFileAndKeepsTheReport) {
  tmp.writeText("RESULTS/OptDis.html/keep", "a folder in the way");
  start("Discrimination", "html,json");
  process();
  ASSERT_EQ(ui.count("Export Failed"), 1);
  const auto& m = ui.messages.back();
  EXPECT_EQ(m.title, "Export Failed");
  EXPECT_EQ(m.icon, Icon::Warning);
  EXPECT_NE(m.text.find((tmp.path() / "RESULTS/OptDis.html").string() + ": "), std::string::npos) << m.text;
  EXPECT_TRUE(endsWith(m.text, "The report OptDis.txt is kept.")) << m.text;
  EXPECT_TRUE(tmp.exists("RESULTS/OptDis.txt"));
  EXPECT_TRUE(tmp.exists("RESULTS/OptDis.json"));
  EXPECT_EQ(selectedResult(), "OptDis.txt");
}

TEST_F(ResultsTest, AnExportValueItCannotUseIsNamedAndWritesNothing) {
  start("Reliability", "html,pdf");
  process();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "PXOpt.INI Parameter Error");
  EXPECT_NE(ui.messages[0].text.find("pdf"), std::string::npos) << ui.messages[0].text;
  EXPECT_TRUE(tmp.exists("RESULTS/OptRel.txt"));
  EXPECT_FALSE(tmp.exists("RESULTS/OptRel.html"));
}

// The HTML report goes to the browser through the desktop's opener, as do the
// other item analysis files; a report stays with the word processor.
TEST_F(ResultsTest, DoubleClickSendsItemAnalysisFilesToTheDesktopsOpener) {
  start("Reliability", "all");
  process();
  struct Case {
    const char* file;
    std::string program;
  };
  const std::string writer = (tmp.path() / "bin/writer").string();
  for (const Case& c : {Case{"OptRel.html", kDefaultViewer}, Case{"OptRel.xlsx", kDefaultViewer},
                        Case{"OptRel-items.csv", kDefaultViewer}, Case{"OptRel.txt", writer}}) {
    starter.started.clear();
    desktop.resultsDoubleClicked(resultsIndexOf(c.file));
    ASSERT_EQ(starter.started.size(), 1u) << c.file;
    EXPECT_EQ(starter.started[0], (std::vector<std::string>{c.program, (tmp.path() / "RESULTS" / c.file).string()}));
  }
  // No opener: the failure is shown, and the text viewer does not take an HTML file.
  starter.failures = {StartFailure{2, "No such file or directory"}};
  desktop.resultsDoubleClicked(resultsIndexOf("OptRel.html"));
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().title, "Word Processor Not Found or Associated");
  EXPECT_NE(ui.messages.back().text.find(kDefaultViewer), std::string::npos);
}

// --- The results view ---

TEST_F(ResultsTest, F3ShowsTheLastRunsChartsAndFlaggedItems) {
  start("Reliability", "None");
  desktop.functionKey(3);
  EXPECT_EQ(windows.resultsShown, 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "No Results Yet");

  process();
  desktop.functionKey(3);
  ASSERT_EQ(windows.resultsShown, 1);
  const ResultsView& view = *windows.shownResults;
  EXPECT_EQ(view.title, "Results: OptRel.txt");
  EXPECT_TRUE(startsWith(view.summary, "Quiz.ANS")) << view.summary;
  EXPECT_NE(view.summary.find("\n8 students, 6 scored items.  Mean "), std::string::npos) << view.summary;
  EXPECT_NE(view.summary.find("KR20 "), std::string::npos) << view.summary;

  // Histogram, map, Wright map and reliability curve, then one option trace per flagged item.
  ASSERT_GE(view.charts.size(), 5u);
  EXPECT_EQ(view.charts[0].name, "histogram");
  EXPECT_EQ(view.charts[1].name, "map");
  EXPECT_EQ(view.charts[2].name, "wright");
  EXPECT_EQ(view.charts[3].name, "reliability");
  // Every question is listed; the flagged ones have a trace each, in item order.
  ASSERT_EQ(view.questions.size(), 6u);
  std::vector<int> flagged;
  for (const QuestionRow& row : view.questions)
    if (row.flagged()) flagged.push_back(row.item);
  ASSERT_FALSE(flagged.empty());
  EXPECT_EQ(view.flaggedCount, static_cast<int>(flagged.size()));
  ASSERT_EQ(view.charts.size(), 4 + flagged.size());
  for (std::size_t i = 0; i < flagged.size(); ++i) {
    EXPECT_EQ(view.charts[4 + i].name, "trace-" + std::to_string(flagged[i]));
    EXPECT_EQ(view.charts[4 + i].item, flagged[i]);
  }
  // Item 1, which everyone got right, has a line instead of a flat trace.
  EXPECT_EQ(view.charts[4].svg, "");
  EXPECT_EQ(view.charts[4].note, "Item 1: everyone chose the key (A), so it has no option trace.");
  for (std::size_t i = 0; i < view.charts.size(); ++i) {
    if (i == 4) continue;
    EXPECT_TRUE(startsWith(view.charts[i].svg, "<svg ")) << view.charts[i].name;
  }
  // The Wright map places the five items right for some students only.
  EXPECT_NE(view.charts[2].svg.find("Wright map"), std::string::npos);
  EXPECT_EQ(view.charts[2].svg.find("nan"), std::string::npos);
  const QuestionRow& first = view.questions[0];
  EXPECT_EQ(first.item, 1);
  EXPECT_EQ(first.key, "A");
  EXPECT_EQ(first.p, "1.00");
  EXPECT_EQ(first.flags, "everyone right");
  EXPECT_TRUE(first.scored);
  EXPECT_TRUE(view.decisions.empty());
  EXPECT_EQ(view.change, "");
}

// Credit everyone on a question the class split on (C and D, key D): the view
// says so and keeps the trace of what the students chose, several marks and
// blanks included.
TEST(ResultsView, ACreditedQuestionKeepsWhatTheStudentsChose) {
  ItemAnalysisInput in;
  in.itemCount = 2;
  in.scored = "11";
  in.versionKeys = {"DA"};
  for (const char* marks : {"CA", "DA", "CB", "DA", "ZB", " A"}) in.addStudent("S", 0, marks);
  in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
  in.rule = ScoringRule(in.versionKeys, in.itemCount);
  in.rule.creditEveryone(1);
  in.decisions = {RegradeDecision{1, RegradeDecision::Kind::Credit, "", "2026-12-14", "", 0}};
  const ResultsView view = resultsViewOf(in, analyseItems(in), "OptRel.txt");
  const auto trace = std::find_if(view.charts.begin(), view.charts.end(),
                                  [](const ResultsChart& c) { return c.name == "trace-1"; });
  ASSERT_NE(trace, view.charts.end());
  EXPECT_EQ(trace->note, "");
  EXPECT_TRUE(startsWith(trace->svg, "<svg ")) << trace->note;
  for (const char* shown : {"Item 1 (credited to everyone; key D)", ">C<", ">D*<", ">blank<", ">several marks<"})
    EXPECT_NE(trace->svg.find(shown), std::string::npos) << shown;
}

// A class without a finite Rasch estimate gets a line in place of the Wright map.
TEST_F(ResultsTest, TheWrightMapSaysWhyItIsMissing) {
  // Whoever got question 3 or 4 right got 1 and 2 right too.
  tmp.writeLines("ANSWERS/Quiz.ANS", {"999000111 AAAA", "S1        ABBB", "S2        BABB", "S3        AAAB",
                                      "S4        AABA"});
  start("Reliability", "None");
  process();
  ASSERT_TRUE(desktop.lastResults);
  const auto& charts = desktop.lastResults->charts;
  const auto wright = std::find_if(charts.begin(), charts.end(), [](const auto& c) { return c.name == "wright"; });
  ASSERT_NE(wright, charts.end());
  EXPECT_EQ(wright->svg, "");
  EXPECT_TRUE(startsWith(wright->note, "No Wright map: the Rasch model did not converge")) << wright->note;
}

// Discrimination mode has no TABLE R1, so no reliability curve.
TEST_F(ResultsTest, ADiscriminationRunHasNoReliabilityCurve) {
  start("Discrimination", "None");
  process();
  ASSERT_TRUE(desktop.lastResults);
  EXPECT_EQ(desktop.lastResults->title, "Results: OptDis.txt");
  for (const auto& chart : desktop.lastResults->charts) EXPECT_NE(chart.name, "reliability");
}

// --- Other tools' exports dropped on box 1 ---

TEST_F(ResultsTest, ADroppedExportBecomesAnAnswerFileAndAClashAsks) {
  start("Reliability", "None");
  tmp.writeText("desk/period4.csv", "ID,Q1,Q2\r\nKEY,A,B\r\nAda,A,B\r\nBen,B,B\r\n");
  desktop.dropFiles({tmp.path() / "desk/period4.csv"});
  ASSERT_TRUE(tmp.exists("ANSWERS/period4.ANS"));
  EXPECT_EQ(ui.titles(), (std::vector<std::string>{"Answers Imported"}));
  EXPECT_EQ(desktop.state.answerFiles, (std::vector<std::string>{"period4.ANS", "Quiz.ANS"}));
  EXPECT_EQ(desktop.state.answerSelected, (std::vector<bool>{true, false})) << "ready for Process";
  EXPECT_NE(desktop.state.messageArea.find("period4.ANS"), std::string::npos) << desktop.state.messageArea;

  // Again, with the answer file changed since: No keeps it, Yes replaces it.
  tmp.writeText("ANSWERS/period4.ANS", "edited by hand");
  ui.messages.clear();
  ui.answers = {Answer::No};
  desktop.dropFiles({tmp.path() / "desk/period4.csv"});
  EXPECT_EQ(ui.titles(), (std::vector<std::string>{"Replace Answer File?"}));
  EXPECT_EQ(ui.messages[0].defaultAnswer, Answer::No);
  EXPECT_EQ(tmp.readText("ANSWERS/period4.ANS"), "edited by hand");
  ui.answers = {Answer::Yes};
  desktop.dropFiles({tmp.path() / "desk/period4.csv"});
  EXPECT_NE(tmp.readText("ANSWERS/period4.ANS"), "edited by hand");
  EXPECT_EQ(ui.messages.back().title, "Answers Imported");
}

// Load Ans's "Import an Export..." leaves box 1 with the imported file alone
// selected, so Process scores it and not the file chosen before the import.
TEST_F(ResultsTest, AnImportThroughLoadAnsIsWhatProcessScores) {
  start("Reliability", "None");
  desktop.setAnswerSelected({true});  // Quiz.ANS, six questions
  tmp.writeText("desk/period4.csv", "ID,Q1,Q2\r\nKEY,A,B\r\nAda,A,B\r\nBen,B,B\r\nCy,A,A\r\n");
  windows.onAnswerPath = [&](AnswerPathDialog& dialog) {
    EXPECT_EQ(dialog.importExport(tmp.path() / "desk/period4.csv"), std::vector<std::string>{"period4.ANS"});
  };
  desktop.loadAnswers();
  EXPECT_EQ(desktop.state.answerFiles, (std::vector<std::string>{"period4.ANS", "Quiz.ANS"}));
  EXPECT_EQ(desktop.state.answerSelected, (std::vector<bool>{true, false}));
  EXPECT_TRUE(desktop.state.messageAreaVisible);
  EXPECT_EQ(desktop.state.messageArea,
            "Imported and selected in (1) Answer Files: period4.ANS.  Click (3) Process to score it (only the "
            "selected files are scored).");

  desktop.process();
  ASSERT_TRUE(desktop.lastResults);
  EXPECT_NE(desktop.lastResults->summary.find("\n3 students, 2 scored items."), std::string::npos)
      << desktop.lastResults->summary;

  // Cancel, or an import that wrote nothing, leaves the selection alone.
  windows.onAnswerPath = nullptr;
  desktop.setAnswerSelected({false, true});
  desktop.loadAnswers();
  EXPECT_EQ(desktop.state.answerSelected, (std::vector<bool>{false, true}));
}

TEST_F(ResultsTest, ADroppedExportThatCannotBeReadWritesNothing) {
  start("Reliability", "None");
  tmp.writeText("desk/nokey.csv", "ID,Q1\r\nS1,A\r\n");
  desktop.dropFiles({tmp.path() / "desk/nokey.csv"});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Import Not Possible");
  EXPECT_NE(ui.messages[0].text.find("nokey.csv"), std::string::npos) << ui.messages[0].text;
  EXPECT_EQ(desktop.state.answerFiles, std::vector<std::string>{"Quiz.ANS"});
}

}  // namespace
}  // namespace veltrane
