// Regrade decisions: the decisions file, the one scoring rule they build, the
// `regrade` command, and what every scoring path makes of them on a class of
// real size.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "analysis/item_analysis.h"
#include "analysis/regrade.h"
#include "app/file_lists.h"
#include "app/regrade_command.h"
#include "core/program_end.h"
#include "input/regrade_file.h"
#include "run/item_analysis_input.h"
#include "run/process.h"
#include "run/stats_input.h"
#include "run_fixture.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using testing::RunFixture;
using testing::TempFolder;

constexpr int kStudents = 200;
constexpr int kItems = 40;
constexpr int kFlawed = 5;  // its key says A, the better students mark C

// A class of 200 students and 40 five-option questions, generated the same
// way every time: the chance of the right answer grows with the student's
// ability; wrong answers spread over the other letters; a few blanks.
std::vector<std::string> classLines(bool judgment) {
  // A linear congruential step on 32 bits; the top 24 bits divided by 2^24 give a draw in [0, 1).
  // The fixed seed makes every call return the same class, which is what lets `analyse` be run
  // again with other decisions and compared student by student.
  std::uint32_t state = 20261213u;
  auto uniform = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
  };
  std::string key;
  for (int j = 0; j < kItems; ++j) key += static_cast<char>('A' + (j * 3) % 5);
  key[kFlawed - 1] = 'A';
  std::vector<std::string> lines;
  for (int i = 0; i < kStudents; ++i) {
    // The sum of three uniform draws spans [0, 3), so the ability spans [-3, 3) with mean 0 and
    // most students near the middle.
    const double ability = (uniform() + uniform() + uniform()) * 2 - 3;
    std::string marks;
    for (int j = 0; j < kItems; ++j) {
      const char right = j == kFlawed - 1 ? 'C' : key[static_cast<std::size_t>(j)];
      // Difficulty rises in steps of 0.4 with j%8, from -1.4 at j%8 = 0 up to 1.4 at j%8 = 7.
      const double difficulty = (j % 8) * 0.4 - 1.4;
      // About 4% of marks are blanks. Each branch draws its own number, so the run of draws
      // depends on earlier outcomes; it stays reproducible only because the seed is fixed.
      if (uniform() < 0.04) {
        marks += ' ';
      } else if (uniform() < 1 / (1 + std::exp(-(1.7 * ability - difficulty)))) {
        marks += right;
      } else {
        // A wrong letter is drawn from A to E. If it hits the right letter it moves on to the next
        // one, wrapping E to A, so a wrong mark never equals the right answer.
        char wrong = static_cast<char>('A' + static_cast<int>(uniform() * 5));
        if (wrong == right) wrong = static_cast<char>('A' + (wrong - 'A' + 1) % 5);
        marks += wrong;
      }
    }
    lines.push_back(testing::answerLine("S" + std::to_string(1000 + i), marks));
  }
  // The key line comes last and carries the key, including the planted A. Its prefix differs
  // between the two modes.
  lines.push_back((judgment ? "999001111 " : "999000111 ") + key);
  return lines;
}

// The class analysed as `stats` does, with `decisions` as the file's text.
ItemAnalysis analyse(const TempFolder& dir, bool judgment, const std::string& decisions) {
  dir.writeLines("ANSWERS/CLASS.ANS", classLines(judgment));
  const auto decisionsFile = dir.path() / "ANSWERS" / regradeFileName("CLASS.ANS");
  // `analyse` runs many times in one folder, so any decisions file left by an earlier call is
  // removed. An empty `decisions` therefore means no file at all, not an empty file.
  std::filesystem::remove(decisionsFile);
  if (!decisions.empty()) dir.writeText("ANSWERS/" + regradeFileName("CLASS.ANS"), decisions);
  OptionSettings options = defaultOptionSettings();
  options.advAnaly = judgment ? "Co a" : "KR20";  // the options' choice outranks the key line's code
  const ItemAnalysis a = analyseItems(readStatsInput({dir.path() / "ANSWERS" / "CLASS.ANS"}, options));
  EXPECT_EQ(a.scoringMode, judgment ? ScoringMode::KnowledgeAndJudgment : ScoringMode::KnowledgeOnly);
  return a;
}

// Linear lookups by question number and option letter. They throw rather than return nothing, so
// asking for a dropped item fails the test loudly.
const ItemResult& itemOf(const ItemAnalysis& a, int item) {
  for (const auto& it : a.items)
    if (it.item == item) return it;
  throw std::runtime_error("no item " + std::to_string(item));
}

const OptionResult& optionOf(const ItemResult& it, const std::string& option) {
  for (const auto& o : it.options)
    if (o.option == option) return o;
  throw std::runtime_error("no option " + option);
}

// The parameter is the judgment flag. Every property below is checked both in knowledge-only and
// in knowledge-and-judgment scoring.
class RegradeProperties : public ::testing::TestWithParam<bool> {};

TEST_P(RegradeProperties, DropGivesTheReliabilityTheItemTableForesaw) {
  TempFolder dir;
  const ItemAnalysis before = analyse(dir, GetParam(), "");
  ASSERT_EQ(before.test.k, kItems);
  // Dropping the first, the planted, a middle and the last question must give exactly the
  // alpha-if-deleted that the undropped analysis printed for that question. The question must also
  // vanish from the item list.
  for (int item : {1, kFlawed, 17, kItems}) {
    SCOPED_TRACE("item " + std::to_string(item));
    const ItemAnalysis after = analyse(dir, GetParam(), std::to_string(item) + " drop 2026-12-13\n");
    EXPECT_EQ(after.test.k, kItems - 1);
    EXPECT_NEAR(after.test.reliability, itemOf(before, item).alphaIfDeleted, 1e-12);
    for (const auto& it : after.items) EXPECT_NE(it.item, item);
  }
}

// Question 12 has key D by the cycle above (11*3 % 5 = 3), so accepting E must add E's earlier
// count to `right`, its share to p, and turn the key text into D+E.
TEST_P(RegradeProperties, AcceptingADistractorRaisesPByItsShare) {
  TempFolder dir;
  const ItemAnalysis before = analyse(dir, GetParam(), "");
  const ItemAnalysis after = analyse(dir, GetParam(), "12 accept E 2026-12-13 also defensible\n");
  const ItemResult& was = itemOf(before, 12);
  const ItemResult& is = itemOf(after, 12);
  ASSERT_NE(was.key, "E");
  const OptionResult& e = optionOf(was, "E");
  ASSERT_GT(e.count, 0);
  EXPECT_EQ(is.right, was.right + e.count);
  EXPECT_DOUBLE_EQ(is.p, was.p + e.p);
  EXPECT_EQ(is.key, was.key + "+E");
  EXPECT_TRUE(optionOf(is, "E").isKey);
  EXPECT_EQ(is.decision, "accept also E");
  // Every student who chose E gains exactly one point.
  for (std::size_t s = 0; s < after.students.size(); ++s) {
    // Students keep their order across both runs, so index s is the same student before and after.
    const float gain = after.students[s].raw - before.students[s].raw;
    EXPECT_TRUE(gain == 0.0f || gain == 1.0f) << s;
  }
}

// A credit gives the point to all 200 students, blanks included. The item then has p of 1 and no
// variance to flag.
TEST_P(RegradeProperties, CreditEveryoneGivesPOneAndNoVariance) {
  TempFolder dir;
  const ItemAnalysis before = analyse(dir, GetParam(), "");
  const ItemAnalysis after = analyse(dir, GetParam(), "20 credit 2026-12-13 misprint\n");
  const ItemResult& it = itemOf(after, 20);
  EXPECT_EQ(it.p, 1.0);
  EXPECT_EQ(it.right, kStudents);
  EXPECT_TRUE(it.flags & kNoVariance) << flagText(it.flags);
  EXPECT_GT(itemOf(before, 20).omit, 0.0);  // blanks earn the full point too
  double gained = 0;
  for (std::size_t s = 0; s < after.students.size(); ++s) gained += after.students[s].raw - before.students[s].raw;
  // The mean gain per student is what the item had not yet paid. In knowledge-only scoring that is
  // 1 - p. In judgment scoring a blank was already worth half a point, so it is 1 - (p + omit/2).
  // For example, p = 0.6 and omit = 0.04 give 0.38.
  EXPECT_NEAR(gained / kStudents, 1 - (GetParam() ? itemOf(before, 20).p + itemOf(before, 20).omit / 2 : itemOf(before, 20).p),
              1e-9);
}

// The planted item must start out flagged as key-beaten, or the test would prove nothing. Rekeying
// it to C gives it exactly the C count from before, clears the flag and lifts the whole test's
// reliability.
TEST_P(RegradeProperties, ChangingTheKeyToTheLetterThatBeatItClearsKeyBeaten) {
  TempFolder dir;
  const ItemAnalysis before = analyse(dir, GetParam(), "");
  ASSERT_TRUE(itemOf(before, kFlawed).flags & kKeyBeaten) << flagText(itemOf(before, kFlawed).flags);
  const ItemAnalysis after = analyse(dir, GetParam(), std::to_string(kFlawed) + " key C 2026-12-13 mistyped\n");
  const ItemResult& it = itemOf(after, kFlawed);
  EXPECT_FALSE(it.flags & kKeyBeaten) << flagText(it.flags);
  EXPECT_FALSE(it.flags & kNegative);
  EXPECT_EQ(it.key, "C");
  EXPECT_EQ(it.right, optionOf(itemOf(before, kFlawed), "C").count);
  EXPECT_GT(after.test.reliability, before.test.reliability);
}

// The parameter names become the suffix of each test name.
INSTANTIATE_TEST_SUITE_P(Modes, RegradeProperties, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Judgment" : "KnowledgeOnly"); });

// The six-stage report, its item analysis and `stats` score the same file
// with the same decisions alike, and the report lists them after its tables.
TEST(RegradeProcess, ReportAndStatsApplyTheSameDecisions) {
  RunFixture f;
  std::vector<std::string> lines = classLines(false);
  f.temp.writeLines("ANSWERS/CLASS.ANS", lines);
  // A comment line, then one decision of each of the four kinds, so the report and `stats` must
  // agree on every path. Dropping question 33 is why k is expected to be 39.
  const std::string decisions =
      "# hand-written\n5 key C 2026-12-13 mistyped\n12 accept E 2026-12-13\n20 credit 2026-12-13\n33 drop 2026-12-13 ambiguous\n";
  f.temp.writeText("ANSWERS/" + regradeFileName("CLASS.ANS"), decisions);
  bool unkept = false;
  const ProcessOutcome outcome = processCommand(f.ctx, ProcessRequest{{"CLASS.ANS"}, ""}, unkept);
  ASSERT_TRUE(outcome.ran);
  const ItemAnalysis fromReport = analyseItems(itemAnalysisInputFrom(outcome.results));
  const ItemAnalysis fromStats =
      analyseItems(readStatsInput({f.folder.answers() / "CLASS.ANS"}, f.options));
  ASSERT_EQ(fromReport.test.k, kItems - 1);
  ASSERT_EQ(fromStats.items.size(), fromReport.items.size());
  for (std::size_t j = 0; j < fromReport.items.size(); ++j) {
    const ItemResult& a = fromReport.items[j];
    SCOPED_TRACE("item " + std::to_string(a.item));
    EXPECT_EQ(a.right, fromStats.items[j].right);
    EXPECT_EQ(a.key, fromStats.items[j].key);
    // The report's own count of right answers agrees.
    EXPECT_EQ(outcome.results.stages[0].items[static_cast<std::size_t>(a.item)].numberRight, a.right);
  }
  EXPECT_EQ(itemOf(fromReport, 20).right, kStudents);
  EXPECT_NEAR(fromReport.test.reliability, fromStats.test.reliability, 1e-12);

  const std::string report = TempFolder::readFile(outcome.report);
  // The report uses CRLF line ends. Comparing from the block to the end of the file also demands
  // that the regrade block comes last. Credit is written as "credit everyone" and accept as
  // "accept also E", and an empty reason leaves its column blank.
  const auto block = report.find("\r\nRegraded questions\r\n");
  ASSERT_NE(block, std::string::npos);
  EXPECT_EQ(report.substr(block),
            "\r\nRegraded questions\r\n"
            "  Question  Decision              Date        Reason\r\n"
            "         5  key C                 2026-12-13  mistyped\r\n"
            "        12  accept also E         2026-12-13\r\n"
            "        20  credit everyone       2026-12-13\r\n"
            "        33  drop                  2026-12-13  ambiguous\r\n");
}

// ---- The decisions file and the regrade command.

TEST(RegradeFile, NameIsNeverTakenForAnAnswerFile) {
  // Answer files are found by a case-blind ".ANS" in the name, so the decisions file name must
  // hold no ".ANS" in any case. For example, 206A.ANS turns into 206A_ANS.regrade.txt.
  for (const char* name : {"206A.ANS", "x.ans.ans", "Quiz.Answers"}) {
    const std::string decisions = regradeFileName(name);
    EXPECT_EQ(toUpper(decisions).find(".ANS"), std::string::npos) << decisions;
  }
  EXPECT_EQ(regradeFileName("206A.ANS"), "206A_ANS.regrade.txt");
}

TEST(RegradeFile, ReadsWhatItWrites) {
  TempFolder dir;
  // The last field is the source line. It is ignored when writing and filled in on reading.
  const std::vector<RegradeDecision> written{
      {3, RegradeDecision::Kind::Accept, "BD", "2026-12-01", "two readings", 0},
      {4, RegradeDecision::Kind::Key, "C", "2026-12-02", "", 0},
      {7, RegradeDecision::Kind::Credit, "", "2026-12-03", "", 0},
      {9, RegradeDecision::Kind::Drop, "", "2026-12-04", "printed twice", 0}};
  dir.writeText("d.txt", decisionsText(written, "Q.ANS"));
  const auto read = readDecisions(dir.path() / "d.txt");
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].question, written[i].question);
    EXPECT_EQ(read[i].kind, written[i].kind);
    EXPECT_EQ(read[i].letters, written[i].letters);
    EXPECT_EQ(read[i].date, written[i].date);
    EXPECT_EQ(read[i].reason, written[i].reason);
    // The file `decisionsText` writes starts with one heading line, so the i-th decision sits on
    // line i+2.
    EXPECT_EQ(read[i].line, static_cast<int>(i) + 2);  // after the heading
  }
  // A missing decisions file reads as no decisions, not as an error.
  EXPECT_TRUE(readDecisions(dir.path() / "none.txt").empty());
}

TEST(RegradeFile, MalformedLinesSayWhatAndWhere) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"# note\n\nx drop 2026-12-13\n", "d.txt:3: \"x\" is no question number"},
      {"4 acept B 2026-12-13\n", "d.txt:1: \"acept\" is no decision (accept, credit, drop or key)"},
      {"4 accept 2026-12-13\n", "d.txt:1: accept needs letters A to Z, not \"2026-12-13\""},
      {"4 key BC 2026-12-13\n", "d.txt:1: key names one letter, not \"BC\""},
      {"4 drop 13.12.2026\n", "d.txt:1: \"13.12.2026\" is no date (YYYY-MM-DD)"},
      {"4 credit\n", "d.txt:1: \"\" is no date (YYYY-MM-DD)"},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dir.writeText("d.txt", c.text);
    try {
      readDecisions(dir.path() / "d.txt");
      ADD_FAILURE() << "no error";
    } catch (const DecisionsFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

struct CommandResult {
  int status;
  std::string out, err;
};

// `--folder` is put in front so that the command works inside the temporary folder.
CommandResult regrade(const TempFolder& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--folder", dir.path().string()});
  std::ostringstream out, err;
  const int status = regradeCommand(args, out, err);
  return {status, out.str(), err.str()};
}

// A small test: questions 1-4 with options up to D, question 4 unscored.
void smallTest(const TempFolder& dir) {
  // The key line is ABCD. S2's Z on question 2 is a multiple mark, and S3 left question 3 blank.
  // The weight line's blank fourth place leaves question 4 unscored, as the cases below expect.
  dir.writeLines("ANSWERS/T1.ANS", {testing::answerLine("S1", "ABCD"), testing::answerLine("S2", "BZCA"),
                                    testing::answerLine("S3", "AC D"), "999000111 ABCD", "999000222 AAA "});
}

TEST(RegradeCommand, RecordsReplacesAndClearsDecisions) {
  TempFolder dir;
  smallTest(dir);
  // The lower-case c is stored as C, and the one `--reason` is attached to both decisions of the
  // call.
  CommandResult r = regrade(dir, {"T1.ANS", "--accept", "2=c", "--drop", "3", "--reason", "two readings"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string file = "ANSWERS/T1_ANS.regrade.txt";
  const std::string today = todayText();
  EXPECT_EQ(r.out, "Regrade decisions for T1.ANS (T1_ANS.regrade.txt):\n  2  accept also C  " + today +
                       "  two readings\n  3  drop  " + today + "  two readings\n");
  // The file lists no answer file: it is no answer file of any list.
  EXPECT_FALSE(matchesAnswerPattern("T1_ANS.regrade.txt"));

  // The answer file name is matched case-blind. A key change and an accept can sit on the same
  // question. The new accept D replaces the stored accept C, and as no `--reason` is given this
  // time its reason is empty. `--clear 3` removes the drop.
  r = regrade(dir, {"t1.ans", "--key", "2=A", "--accept", "2=D", "--clear", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto decisions = readDecisions(dir.path() / file);
  ASSERT_EQ(decisions.size(), 2u);
  EXPECT_EQ(decisions[0].kind, RegradeDecision::Kind::Key);
  EXPECT_EQ(decisions[1].letters, "D");  // the newer accept replaced the older
  EXPECT_EQ(decisions[1].reason, "");

  r = regrade(dir, {"T1.ANS", "--list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("2  key A"), std::string::npos) << r.out;
  // `--clear all` empties the file, and the command reports that no decisions are left.
  r = regrade(dir, {"T1.ANS", "--clear", "all"});
  EXPECT_EQ(r.out, "No regrade decisions for T1.ANS.\n");
  EXPECT_TRUE(readDecisions(dir.path() / file).empty());
}

// Status 1 marks decisions that do not fit the test, and status 2 marks a usage error. Before each
// case the decisions file is reset to `kept`, and afterwards it must still be byte-identical.
TEST(RegradeCommand, BadInputChangesNothing) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"T1.ANS", "--drop", "9"}, 1, "veltrane: question 9 is out of range: the test has questions 1 to 4; nothing changed\n"},
      {{"T1.ANS", "--accept", "1=E"}, 1,
       "veltrane: question 1: no student could mark E, the test's options are A to D; nothing changed\n"},
      // S2's several marks on question 2 (Z) widen no question's options.
      {{"T1.ANS", "--key", "3=Y"}, 1,
       "veltrane: question 3: no student could mark Y, the test's options are A to D; nothing changed\n"},
      {{"T1.ANS", "--accept", "2=Z"}, 1,
       "veltrane: question 2: Z stands for several marks, not an option; the test's options are A to D; nothing "
       "changed\n"},
      {{"T1.ANS", "--accept", "1=A"}, 1, "veltrane: question 1: A is its key already; nothing changed\n"},
      {{"T1.ANS", "--key", "2=C", "--accept", "2=C"}, 1, "veltrane: question 2: C is its key already; nothing changed\n"},
      {{"T1.ANS", "--credit", "4"}, 1,
       "veltrane: question 4 is not scored: the weight line leaves it out; nothing changed\n"},
      {{"T1.ANS", "--drop", "1", "--drop", "2", "--drop", "3"}, 1,
       "veltrane: the decisions would drop every question; nothing changed\n"},
      {{"NONE.ANS", "--drop", "1"}, 1, ""},
      {{"T1.ANS", "--key", "2=CD"}, 2, "veltrane: --key 2=CD: a key is one letter\nTry 'veltrane --help'.\n"},
      {{"T1.ANS", "--accept", "2"}, 2, "veltrane: --accept 2: write it as Q=LETTERS\nTry 'veltrane --help'.\n"},
      {{"T1.ANS", "--drop", "x"}, 2, "veltrane: --drop x: \"x\" is no question number\nTry 'veltrane --help'.\n"},
      {{"T1.ANS", "--clear"}, 2, "veltrane: --clear needs a question or 'all'\nTry 'veltrane --help'.\n"},
  };
  TempFolder dir;
  smallTest(dir);
  const std::string kept = "# kept\n1 credit 2026-12-01 first\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    dir.writeText("ANSWERS/T1_ANS.regrade.txt", kept);
    const CommandResult r = regrade(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    // An empty expected message only requires that something was written to the error stream, as
    // for a missing answer file.
    if (*c.err) EXPECT_EQ(r.err, c.err);
    else EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(dir.readText("ANSWERS/T1_ANS.regrade.txt"), kept);
  }
  // A malformed or unfitting file is named with its line.
  dir.writeText("ANSWERS/T1_ANS.regrade.txt", "1 credit 2026-12-01\n2 acept B 2026-12-01\n");
  CommandResult r = regrade(dir, {"T1.ANS", "--list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "veltrane: T1_ANS.regrade.txt:2: \"acept\" is no decision (accept, credit, drop or key)\n");
  dir.writeText("ANSWERS/T1_ANS.regrade.txt", "1 credit 2026-12-01\n7 drop 2026-12-01\n");
  r = regrade(dir, {"T1.ANS", "--list"});
  EXPECT_EQ(r.err, "veltrane: T1_ANS.regrade.txt:2: question 7 is out of range: the test has questions 1 to 4; nothing changed\n");
}

// Process stops on a decision that does not fit the test, before any report.
TEST(RegradeProcess, BadDecisionStopsTheRunWithFileAndLine) {
  RunFixture f;
  smallTest(f.temp);
  f.temp.writeText("ANSWERS/T1_ANS.regrade.txt", "# note\n2 accept B 2026-12-13\n");
  bool unkept = false;
  EXPECT_THROW(processCommand(f.ctx, ProcessRequest{{"T1.ANS"}, ""}, unkept), ProgramEnd);
  EXPECT_FALSE(std::filesystem::exists(f.folder.results() / "OptDis.txt"));
  ASSERT_FALSE(f.ui.messages.empty());
  EXPECT_EQ(f.ui.messages.back().title, "Regrade Error");
  EXPECT_EQ(f.ui.messages.back().text, "T1_ANS.regrade.txt:2: question 2: B is its key already");
}

}  // namespace
}  // namespace veltrane
