// Regrading from the results view: the actions on a question of the last
// run, the decisions file they share with `veltrane regrade`, the run done
// again with its report and exports in place, and what the view says changed.
#include <gtest/gtest.h>

#include <sstream>

#include "app/desktop.h"
#include "app/regrade_command.h"
#include "core/text.h"
#include "input/regrade_file.h"
#include "recording_starter.h"
#include "scripted_ui.h"
#include "scripted_windows.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using testing::TempFolder;

// Eight students, six items. Item 1: everyone right. Item 2 (key B): five B,
// one each of A, C and D. Item 4 (key D): the weight line leaves it out.
const std::vector<std::string> kClass = {
    "999000111 ABCDEA", "999000222 AAAHAA", "S01       ABCDEA", "S02       ABCDEB", "S03       ABCDAA",
    "S04       ABCAEC", "S05       ABBDAB", "S06       AACAEA", "S07       ACBBAA", "S08       ADDDCC",
};

class RegradeViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    tmp.writeLines("ANSWERS/Quiz.ANS", kClass);
    tmp.writeLines("PXOpt.INI", {"[Optimize]", " Optimize=Reliability", "", "[Export]", " Export=csv", "", "; end"});
    desktop.startUp("");
    desktop.setAnswerSelected({true});
    desktop.process();
    ASSERT_TRUE(desktop.lastResults);
    ui.messages.clear();
  }
  const QuestionRow& row(int item) const { return desktop.lastResults->questions[static_cast<std::size_t>(item - 1)]; }
  // The reliability as the summary line shows it ("KR20 0.123").
  std::string reliability() const {
    const std::string& s = desktop.lastResults->summary;
    const auto at = s.find("KR20 ");
    return at == std::string::npos ? "" : s.substr(at + 5, 5);
  }
  int run() const { return desktop.lastResults ? desktop.lastResults->run : 0; }
  std::string decisionsFile() const { return tmp.readText("ANSWERS/Quiz_ANS.regrade.txt"); }

  TempFolder tmp;
  ScriptedUi ui;
  RecordingStarter starter;
  ScriptedWindows windows;
  Desktop desktop{AppFolder(tmp.path()), ui, starter, windows};
};

// Every question is listed, the unscored one too; only the weight line's gap refuses decisions.
TEST_F(RegradeViewTest, TheViewListsEveryQuestion) {
  ASSERT_EQ(desktop.lastResults->questions.size(), 6u);
  EXPECT_EQ(row(2).key, "B");
  EXPECT_EQ(row(2).p, "0.62");
  EXPECT_FALSE(row(4).scored);
  EXPECT_FALSE(row(4).weighted);
  EXPECT_EQ(row(4).p, "");
  EXPECT_EQ(row(4).decision, "not scored (weight line)");
  EXPECT_FALSE(desktop.dropQuestion(run(), 4));
  EXPECT_EQ(ui.titles(), std::vector<std::string>{"Regrade Not Possible"});
  EXPECT_FALSE(tmp.exists("ANSWERS/Quiz_ANS.regrade.txt"));
}

// A decision is written to the file the command reads, the run is done again
// quietly, and report, exports and view follow; Undo puts everything back.
TEST_F(RegradeViewTest, AcceptAlsoRerunsAndUndoRestoresTheFilesByteForByte) {
  const std::string itemsBefore = tmp.readText("RESULTS/OptRel-items.csv");
  const std::string reliabilityBefore = reliability();
  const std::string pRBefore = row(2).rIt;
  ui.inputs = {std::string("a"), std::string("  A is defensible ")};
  ui.events.clear();
  ASSERT_TRUE(desktop.acceptAlso(run(), 2));
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().title << ": " << ui.messages.front().text;
  EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(), "monitor show"), 0) << "no monitor for a rerun";
  EXPECT_EQ(ui.events.back(), "refresh results");
  EXPECT_NE(ui.prompts[0].find("Question 2 (key B)"), std::string::npos) << ui.prompts[0];

  // The file as `veltrane regrade` writes and lists it.
  EXPECT_NE(decisionsFile().find("\n2 accept A " + todayText() + " A is defensible\n"), std::string::npos)
      << decisionsFile();
  std::ostringstream out, err;
  ASSERT_EQ(regradeCommand({"--folder", tmp.path().string(), "Quiz.ANS", "--list"}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("2  accept also A  " + todayText() + "  A is defensible"), std::string::npos) << out.str();

  // p rises by the one student of eight who chose A; the view says so with r and the reliability.
  EXPECT_EQ(row(2).p, "0.75");
  EXPECT_EQ(row(2).key, "A+B");
  EXPECT_EQ(row(2).decision, "accept also A");
  ASSERT_EQ(desktop.lastResults->decisions.size(), 1u);
  EXPECT_EQ(desktop.lastResults->change, "Question 2, accept also A: p 0.62 to 0.75, r_it " + pRBefore + " to " +
                                             row(2).rIt + "; KR20 " + reliabilityBefore + " to " + reliability() + ".");
  EXPECT_NE(desktop.state.messageArea.find("Quiz_ANS.regrade.txt"), std::string::npos) << desktop.state.messageArea;
  // The report and the chosen export were written again in place.
  EXPECT_NE(tmp.readText("RESULTS/OptRel.txt").find("Regraded questions"), std::string::npos);
  const std::string itemsAfter = tmp.readText("RESULTS/OptRel-items.csv");
  EXPECT_NE(itemsAfter, itemsBefore);
  EXPECT_NE(itemsAfter.find(",accept also A\r\n"), std::string::npos) << itemsAfter;

  const std::string reliabilityAfterAccept = reliability();
  // Undo from the list: the file keeps its heading, the exports are as before the decision.
  ASSERT_TRUE(desktop.undoDecision(run(), 0));
  EXPECT_TRUE(readDecisions(tmp.path() / "ANSWERS/Quiz_ANS.regrade.txt").empty());
  EXPECT_EQ(tmp.readText("RESULTS/OptRel-items.csv"), itemsBefore);
  EXPECT_EQ(tmp.readText("RESULTS/OptRel.txt").find("Regraded questions"), std::string::npos);
  EXPECT_EQ(row(2).p, "0.62");
  EXPECT_TRUE(desktop.lastResults->decisions.empty());
  EXPECT_TRUE(startsWith(desktop.lastResults->change, "Question 2, undo of accept also A: p 0.75 to 0.62, r_it "))
      << desktop.lastResults->change;
  EXPECT_TRUE(endsWith(desktop.lastResults->change, " to " + pRBefore + "; KR20 " + reliabilityAfterAccept + " to " +
                                                        reliabilityBefore + "."))
      << desktop.lastResults->change;
}

// Credit, drop and a key change, each with what the view shows for it.
TEST_F(RegradeViewTest, CreditDropAndKeyChangeShowTheirEffect) {
  ui.inputs = {std::string("")};  // no reason
  ASSERT_TRUE(desktop.creditEveryone(run(), 3));
  EXPECT_EQ(row(3).p, "1.00");
  EXPECT_NE(row(3).flags.find("everyone right"), std::string::npos) << row(3).flags;
  EXPECT_NE(decisionsFile().find("\n3 credit " + todayText() + "\n"), std::string::npos) << decisionsFile();

  const std::string itemsBefore = tmp.readText("RESULTS/OptRel-items.csv");
  ui.inputs = {std::string("ambiguous")};
  ASSERT_TRUE(desktop.dropQuestion(run(), 5));
  EXPECT_FALSE(row(5).scored);
  EXPECT_TRUE(row(5).weighted);
  EXPECT_EQ(row(5).decision, "drop");
  EXPECT_EQ(row(5).p, "");
  EXPECT_TRUE(startsWith(desktop.lastResults->change, "Question 5, drop: p ")) << desktop.lastResults->change;
  EXPECT_NE(desktop.lastResults->change.find(" before, not scored now; KR20 "), std::string::npos)
      << desktop.lastResults->change;
  EXPECT_NE(desktop.lastResults->summary.find("8 students, 4 scored items."), std::string::npos);
  EXPECT_EQ(tmp.readText("RESULTS/OptRel-items.csv").find("\r\n5,"), std::string::npos) << "a dropped item is not listed";
  EXPECT_NE(itemsBefore.find("\r\n5,"), std::string::npos);

  // Item 6 (key A): four A, two B, two C; the key changed to B.
  ui.inputs = {std::string("b"), std::string("")};
  ASSERT_TRUE(desktop.changeKey(run(), 6));
  EXPECT_EQ(row(6).key, "B");
  EXPECT_EQ(row(6).p, "0.25");
  // The list holds all three in file order; Undo on the question takes its latest.
  ASSERT_EQ(desktop.lastResults->decisions.size(), 3u);
  ASSERT_TRUE(desktop.undoQuestion(run(), 5));
  EXPECT_TRUE(row(5).scored);
  ASSERT_EQ(desktop.lastResults->decisions.size(), 2u);
  EXPECT_EQ(desktop.lastResults->decisions[1].question, 6);
}

// A decision made with `veltrane regrade` is in the list after the next run
// and is undone like any other.
TEST_F(RegradeViewTest, ADecisionFromTheCommandLineIsListedAndUndone) {
  std::ostringstream out, err;
  ASSERT_EQ(regradeCommand({"--folder", tmp.path().string(), "Quiz.ANS", "--drop", "3", "--reason", "typo"}, out, err),
            0)
      << err.str();
  desktop.process();
  ASSERT_EQ(desktop.lastResults->decisions.size(), 1u);
  EXPECT_EQ(desktop.lastResults->decisions[0].reason, "typo");
  EXPECT_FALSE(row(3).scored);
  ASSERT_TRUE(desktop.undoQuestion(run(), 3));
  EXPECT_TRUE(row(3).scored);
  EXPECT_TRUE(readDecisions(tmp.path() / "ANSWERS/Quiz_ANS.regrade.txt").empty());

  // Edited by hand since the view was made: the decision to undo is gone; nothing is done.
  ASSERT_EQ(regradeCommand({"--folder", tmp.path().string(), "Quiz.ANS", "--credit", "2"}, out, err), 0) << err.str();
  desktop.process();
  ASSERT_EQ(desktop.lastResults->decisions.size(), 1u);
  tmp.writeLines("ANSWERS/Quiz_ANS.regrade.txt", {"2 drop 2026-12-01"});
  ui.messages.clear();
  EXPECT_FALSE(desktop.undoDecision(run(), 0));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("no longer in Quiz_ANS.regrade.txt"), std::string::npos) << ui.messages[0].text;
  EXPECT_EQ(tmp.readText("ANSWERS/Quiz_ANS.regrade.txt"), "2 drop 2026-12-01\r\n");
}

// What the teacher types that cannot apply: a message naming it; the file and
// the results stay as they were.
TEST_F(RegradeViewTest, ADecisionThatCannotApplyChangesNothing) {
  const std::string report = tmp.readText("RESULTS/OptRel.txt");
  struct Case {
    const char* name;
    int question;
    std::vector<std::optional<std::string>> inputs;
    bool key;              // change key, else accept also
    const char* expected;  // in the message; "" for no message (Cancel)
  } cases[] = {
      {"cancel", 2, {std::nullopt}, false, ""},
      {"cancel at the reason", 2, {std::string("A"), std::nullopt}, false, ""},
      {"no letter", 2, {std::string("1")}, false, "\"1\" names no letter A to Z"},
      {"the key itself", 2, {std::string("B"), std::string("")}, false, "B is its key already; nothing changed"},
      {"beyond the widest option", 2, {std::string("F"), std::string("")}, false,
       "no student could mark F, the test's options are A to E"},
      {"two letters for a key", 2, {std::string("CD")}, true, "\"CD\" is not one letter A to Z"},
      {"out of range", 9, {}, false, "The test has no question 9."},
  };
  for (const Case& c : cases) {
    ui.messages.clear();
    ui.inputs.assign(c.inputs.begin(), c.inputs.end());
    EXPECT_FALSE(c.key ? desktop.changeKey(run(), c.question) : desktop.acceptAlso(run(), c.question)) << c.name;
    if (*c.expected) {
      ASSERT_EQ(ui.messages.size(), 1u) << c.name;
      EXPECT_EQ(ui.messages[0].title, "Regrade Not Possible") << c.name;
      EXPECT_NE(ui.messages[0].text.find(c.expected), std::string::npos) << c.name << ": " << ui.messages[0].text;
    } else {
      EXPECT_TRUE(ui.messages.empty()) << c.name;
    }
    EXPECT_FALSE(tmp.exists("ANSWERS/Quiz_ANS.regrade.txt")) << c.name;
    EXPECT_TRUE(desktop.lastResults->decisions.empty()) << c.name;
    EXPECT_EQ(tmp.readText("RESULTS/OptRel.txt"), report) << c.name;
  }
}

// A view left open while Process ran again may name another test's
// question: its actions are refused until it shows the new run. A regrade's
// own run again keeps the view's run.
TEST_F(RegradeViewTest, AnActionOnAViewOfAnEarlierRunIsRefused) {
  const int first = run();
  ui.inputs = {std::string("")};
  ASSERT_TRUE(desktop.creditEveryone(first, 3));
  EXPECT_EQ(run(), first);
  desktop.process();
  EXPECT_EQ(run(), first + 1);
  ui.messages.clear();
  const std::string file = decisionsFile();
  EXPECT_FALSE(desktop.dropQuestion(first, 2));
  EXPECT_FALSE(desktop.undoDecision(first, 0));
  EXPECT_EQ(ui.titles(), (std::vector<std::string>{"Results Changed", "Results Changed"}));
  EXPECT_EQ(decisionsFile(), file);
  EXPECT_TRUE(row(2).scored);
}

// Two versions whose keys differ on item 1, combined without index files: the
// check against the first file lets "accept also C" through, the run done
// again refuses it; the decisions file is put back as it was.
TEST(RegradeViewVersions, ARunThatFailsAgainPutsTheDecisionsFileBack) {
  TempFolder tmp;
  tmp.writeLines("ANSWERS/V1.ANS", {"999000111 ABCD", "S01       ABCD", "S02       ABCA", "S03       BBCD"});
  tmp.writeLines("ANSWERS/V2.ANS", {"999000111 DBCD", "S04       DBCD", "S05       DBCA", "S06       ABDD"});
  tmp.writeLines("ANSWERS/V1_ANS.regrade.txt", {"# kept as written", "3 credit 2026-12-01 by hand"});
  ScriptedUi ui;
  RecordingStarter starter;
  ScriptedWindows windows;
  Desktop desktop{AppFolder(tmp.path()), ui, starter, windows};
  desktop.startUp("");
  desktop.setAnswerSelected({true, true});
  desktop.process();
  ASSERT_TRUE(desktop.lastResults);
  ASSERT_EQ(desktop.lastResults->decisions.size(), 1u);
  const std::string report = tmp.readText("RESULTS/OptRel.txt");
  ui.messages.clear();
  ui.inputs = {std::string("C"), std::string("")};
  EXPECT_FALSE(desktop.acceptAlso(desktop.lastResults->run, 1));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Regrade Not Possible");
  EXPECT_NE(ui.messages[0].text.find("has a different key in each version"), std::string::npos) << ui.messages[0].text;
  EXPECT_NE(ui.messages[0].text.find("The decisions file is as it was."), std::string::npos) << ui.messages[0].text;
  EXPECT_EQ(tmp.readText("ANSWERS/V1_ANS.regrade.txt"), "# kept as written\r\n3 credit 2026-12-01 by hand\r\n");
  EXPECT_EQ(tmp.readText("RESULTS/OptRel.txt"), report);
  ASSERT_EQ(desktop.lastResults->decisions.size(), 1u);

  // Credit applies to both versions and goes through.
  ui.messages.clear();
  ui.inputs = {std::string("")};
  EXPECT_TRUE(desktop.creditEveryone(desktop.lastResults->run, 1)) << (ui.messages.empty() ? "" : ui.messages[0].text);
  EXPECT_EQ(desktop.lastResults->decisions.size(), 2u);
}

}  // namespace
}  // namespace veltrane
