// A key line whose question column holds a blank or a character that is not
// a key letter would score that question for nobody (or, through the digit
// reading, every letter of the key): both Process and stats stop instead,
// naming the question, unless the weight line leaves the column unscored.
#include "analysis/key_check.h"

#include <gtest/gtest.h>

#include "analysis/key_prep.h"
#include "core/program_end.h"
#include "run/stats_input.h"
#include "run_fixture.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using testing::answerLine;

std::string blankAt(int q) {
  return "The answer key line has a blank at question " + std::to_string(q) +
         ".  Each question's right answer is a capital letter A, B, C ... in its column.  To leave question " +
         std::to_string(q) + " unscored, put a blank, G or H in its column of the weight line (999000222).";
}

TEST(KeyLineFault, NamesTheFirstQuestionWithoutAKeyLetter) {
  struct Case {
    const char* key;     // the marks of the key line
    const char* weight;  // the marks of the weight line; nullptr for none
    std::string fault;   // "" for a sound key
  };
  const std::vector<Case> cases = {
      {"ABCDEABCDE", nullptr, ""},
      {"ABCDEAB DE", nullptr, blankAt(8)},
      {"ABCDEAB DE", "AAAAAAA AA", ""},   // the weight line leaves question 8 unscored
      {"ABCDEAB DE", "AAAAAAAGAA", ""},   // so does G
      {"ABCDEAB DE", "1111111811", ""},   // and 8, the digit form of H
      {"ABCDEAB DE", "AAAAAAAAAA", blankAt(8)},
      {"ABCDEABCDE   ", nullptr, ""},     // trailing blanks are no questions
      {"ABcDE", nullptr,
       "The answer key line has \"c\" at question 3.  Each question's right answer is a capital letter A, B, C ... in "
       "its column.  To leave question 3 unscored, put a blank, G or H in its column of the weight line (999000222)."},
      {"1234", nullptr, ""},              // a key typed in digits reads as A B C D
      // A digit among letters would turn every letter of the key into "@".
      {"AB2D", nullptr,
       "The answer key line has \"2\" at question 3 among letters: the digits 1 to 9 stand for A to I only in a key "
       "written wholly in digits.  Write each question's right answer as a capital letter A, B, C ..."},
      {"AB-D", "AA A",
       "The answer key line has \"-\" at question 3 among letters: the digits 1 to 9 stand for A to I only in a key "
       "written wholly in digits.  Write each question's right answer as a capital letter A, B, C ..."},
  };
  for (const auto& c : cases) {
    const std::string key = answerLine("999000111", c.key);
    const std::string weight = c.weight ? answerLine("999000222", c.weight) : std::string();
    const int lastColumn = static_cast<int>(trimRight(key).size());
    EXPECT_EQ(keyLineFault(key, weight, lastColumn).value_or(""), c.fault) << c.key << " / " << (c.weight ? c.weight : "");
  }
}

TEST(KeyLineFault, ProcessStopsBeforeTheReport) {
  testing::RunFixture f;
  f.intake({answerLine("S1", "ABCD"), answerLine("S2", "ABCA")}, answerLine("999000111", "AB D"));
  EXPECT_THROW(prepareKey(f.ctx), ProgramEnd);
  ASSERT_EQ(f.ui.messages.size(), 1u);
  EXPECT_EQ(f.ui.messages[0].title, "Data Error");
  EXPECT_EQ(f.ui.messages[0].text, blankAt(3));
  EXPECT_EQ(f.ui.messages[0].icon, Icon::Critical);
  EXPECT_FALSE(f.resultsExists());
}

TEST(KeyLineFault, StatsRefusesTheFileWithTheSameMessage) {
  testing::TempFolder dir;
  dir.writeLines("A.ANS", {answerLine("S1", "ABCD"), answerLine("999000111", "AB D")});
  dir.writeLines("B.ANS", {answerLine("S2", "ABCD"), answerLine("999000111", "ABCD")});
  try {
    readStatsInput({dir.path() / "B.ANS", dir.path() / "A.ANS"}, defaultOptionSettings());
    FAIL() << "no error";
  } catch (const StatsInputError& e) {
    EXPECT_EQ(std::string(e.what()), (dir.path() / "A.ANS").string() + ": " + blankAt(3));
  }
}

}  // namespace
}  // namespace veltrane
