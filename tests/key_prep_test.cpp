#include "analysis/key_prep.h"

#include <gtest/gtest.h>

#include "core/program_end.h"
#include "run_fixture.h"

namespace veltrane {
namespace {

using testing::answerLine;
using testing::RunFixture;

struct ConvertCase {
  const char* name;
  std::string line;
  int first;
  int last;
  std::string expected;
};

class ConvertDigits : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertDigits, ConvertsScannedColumnsOnly) {
  const auto& c = GetParam();
  EXPECT_EQ(convertDigits(c.line, c.first, c.last), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertDigits,
    ::testing::Values(
        ConvertCase{"DigitsBecomeLetters", "STUDENT01 1 32", 11, 14, "STUDENT01 A CB"},
        ConvertCase{"LettersUntouchedWithoutDigits", "STUDENT01 AB C", 11, 14, "STUDENT01 AB C"},
        // In a digit line a letter or "0" has the value 0 and becomes "@".
        ConvertCase{"ZeroAndLettersBecomeAt", "STUDENT01 10A9", 11, 14, "STUDENT01 A@@I"},
        ConvertCase{"MissingColumnsBecomeBlanks", "STUDENT01 12", 11, 14, "STUDENT01 AB  "},
        ConvertCase{"VersionLetterBehindStays", "STUDENT01 21  B", 11, 14, "STUDENT01 BA  B"},
        ConvertCase{"HeadIsNotScanned", "123456789 AB", 11, 12, "123456789 AB"},
        // Weight digits: 7 is "G" and 8 is "H" (both unscored).
        ConvertCase{"WeightDigits", "999000222 1178", 11, 14, "999000222 AAGH"},
        // Version keys carry a 4-character count field in front.
        ConvertCase{"VersionKeyColumns", "12  999000111 4321", 15, 18, "12  999000111 DCBA"}),
    [](const auto& info) { return std::string(info.param.name); });

// A student line written in digits reaches scoring in letters.
TEST(PrepareKey, ConvertsStudentDigitLines) {
  RunFixture f;
  f.intake({answerLine("S1", "1 32"), answerLine("S2", "ABCD")}, answerLine("999000111", "ACCB"));
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.studentLines[1], answerLine("S1", "A CB"));
  EXPECT_EQ(f.run.studentLines[2], answerLine("S2", "ABCD"));
  EXPECT_EQ(f.run.studentCount, 2);
  EXPECT_EQ(f.run.lastColumn, 14);
}

// A blank, "G" or "H" in the weight line leaves the item out of stage 0, and
// so do their digit forms: a blank, 7 and 8.
TEST(PrepareKey, WeightLineDecidesScoredItems) {
  for (const char* weights : {"A GHAA", "1 7811"}) {
    RunFixture f;
    f.intake({answerLine("S1", "ABCDEF")}, answerLine("999000111", "ABCDEF"), answerLine("999000222", weights));
    prepareKey(f.ctx);
    EXPECT_EQ(f.run.stageMask, "999000222 100011") << weights;
    EXPECT_EQ(f.run.excludedItemCount, 3) << weights;
    EXPECT_EQ(f.run.stageItemCount, 3) << weights;
    EXPECT_FLOAT_EQ(f.run.percentPerPoint, static_cast<float>(100.0 / 3 + 0.0000003));
  }
}

// Digit weights: 1, 1, 7, 1 scores items 1, 2 and 4.
TEST(PrepareKey, DigitWeightSeven) {
  RunFixture f;
  f.intake({answerLine("S1", "ABCD")}, answerLine("999000111", "ABCD"), answerLine("999000222", "1171"));
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.stageMask, "999000222 1101");
  EXPECT_EQ(f.run.stageItemCount, 3);
}

// A weight line shorter than the key leaves the missing columns unscored.
TEST(PrepareKey, ShortWeightLine) {
  RunFixture f;
  f.intake({answerLine("S1", "ABCD")}, answerLine("999000111", "ABCD"), answerLine("999000222", "AA"));
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.stageMask, "999000222 1100");
  EXPECT_EQ(f.run.excludedItemCount, 2);
}

// Without a weight line every column up to the key's end is scored; the
// key's trailing blanks do not count as items.
TEST(PrepareKey, NoWeightLineScoresEveryItem) {
  RunFixture f;
  f.intake({answerLine("S1", "ABC")}, answerLine("999000111", "ABC   "));
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.lastColumn, 13);
  EXPECT_EQ(f.run.stageMask, "999000222 111");
  EXPECT_EQ(f.run.excludedItemCount, 0);
  EXPECT_EQ(f.run.stageItemCount, 3);
}

// Two files without a 555 line: students carry their file's letter.
TEST(PrepareKey, LettersVersions) {
  RunFixture f;
  f.intake({{answerLine("A1", "AB"), answerLine("A2", "AB")}, {answerLine("B1", "BA")}},
           {answerLine("999000111", "AB"), answerLine("999000111", "BA")});
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.versionCount, 2);
  EXPECT_EQ(f.run.studentLines[1], answerLine("A1", "ABA"));
  EXPECT_EQ(f.run.studentLines[2], answerLine("A2", "ABA"));
  EXPECT_EQ(f.run.studentLines[3], answerLine("B1", "BAB"));
}

// A 999000555 line switches lettering off: one key for everyone.
TEST(PrepareKey, Line555SwitchesLetteringOff) {
  RunFixture f;
  f.intake({{answerLine("A1", "AB")}, {answerLine("B1", "BA")}},
           {answerLine("999000111", "AB"), answerLine("999000111", "BA")});
  f.run.line555 = answerLine("999000555", "11");
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.versionCount, 1);
  EXPECT_EQ(f.run.studentLines[1], answerLine("A1", "AB"));
  EXPECT_EQ(f.run.studentLines[2], answerLine("B1", "BA"));
}

// A file without students does not shift the letters of the files after it.
TEST(PrepareKey, VersionWithoutStudentsIsPassedOver) {
  RunFixture f;
  f.intake({{answerLine("A1", "AB")}, {}, {answerLine("C1", "BA")}},
           {answerLine("999000111", "AB"), answerLine("999000111", "BB"), answerLine("999000111", "BA")});
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.versionCount, 3);
  EXPECT_EQ(f.run.studentLines[1].back(), 'A');
  EXPECT_EQ(f.run.studentLines[2].back(), 'C');
}

// A line shorter than the key is blank-filled before its letter, so the
// letter never stands in an item column.
TEST(PrepareKey, ShortLineIsBlankFilledBeforeTheVersionLetter) {
  RunFixture f;
  f.intake({{answerLine("A1", "A")}, {answerLine("B1", "BAC")}},
           {answerLine("999000111", "ABC"), answerLine("999000111", "BAC")});
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.studentLines[1], answerLine("A1", "A  A"));
}

// Version keys in digits are converted behind their count field; keyLine is not.
TEST(PrepareKey, ConvertsVersionKeys) {
  RunFixture f;
  f.intake({{answerLine("A1", "AB")}, {answerLine("B1", "BA")}},
           {answerLine("999000111", "12"), answerLine("999000111", "21")});
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.versionKeys[1], "1   " + answerLine("999000111", "AB"));
  EXPECT_EQ(f.run.versionKeys[2], "1   " + answerLine("999000111", "BA"));
  EXPECT_EQ(f.run.keyLine, answerLine("999000111", "21"));
}

struct ModeCase {
  const char* name;
  const char* keyCode;
  const char* advAnaly;
  ScoringMode expected;
  const char* message;  // text of "Reliability on Answer Key", "" for none
};

class ScoringModeChoice : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ScoringModeChoice, FollowsKeyAndSetting) {
  const auto& c = GetParam();
  RunFixture f;
  f.options.advAnaly = c.advAnaly;
  f.intake({answerLine("S1", "A")}, answerLine(c.keyCode, "A"));
  prepareKey(f.ctx);
  EXPECT_EQ(f.run.scoringMode, c.expected);
  if (std::string(c.message).empty()) {
    EXPECT_TRUE(f.ui.messages.empty());
  } else {
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].title, "Reliability on Answer Key");
    EXPECT_EQ(f.ui.messages[0].text, c.message);
    EXPECT_EQ(f.ui.messages[0].icon, Icon::None);
    EXPECT_EQ(f.ui.messages[0].buttons, Buttons::Ok);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ScoringModeChoice,
    ::testing::Values(
        ModeCase{"KR20OverridesJudgmentKey", "999001111", "KR20", ScoringMode::KnowledgeOnly, ""},
        ModeCase{"AlphaOverridesKnowledgeKey", "999000111", "Co alpha", ScoringMode::KnowledgeAndJudgment, ""},
        ModeCase{"AnswerKeyKnowledge", "999000111", "Answer Key", ScoringMode::KnowledgeOnly,
                 "999000111 Kuder-Richardson 20"},
        ModeCase{"AnswerKeyJudgment", "999001111", "Answer Key", ScoringMode::KnowledgeAndJudgment,
                 "999001111 Coefficient alpha"}),
    [](const auto& info) { return std::string(info.param.name); });

// The message comes with every preparation: twice in a Reliability run.
TEST(PrepareKey, AnswerKeyMessageEveryTime) {
  RunFixture f;
  f.options.optimize = "Reliability";
  f.options.advAnaly = "Answ";
  f.intake({answerLine("S1", "A")}, answerLine("999000111", "A"));
  prepareKey(f.ctx);
  prepareKey(f.ctx);
  EXPECT_EQ(f.ui.count("Reliability on Answer Key"), 2);
  EXPECT_EQ(f.run.studentLines.size(), 2u);  // the second call starts again from the intake's lines
}

TEST(PrepareKey, BadKeyLineEndsTheProgramBeforeTheReport) {
  for (const std::string& key : {answerLine("999000222", "AB"), std::string()}) {
    RunFixture f;
    f.intake({answerLine("S1", "AB")}, key);
    EXPECT_THROW(prepareKey(f.ctx), ProgramEnd) << key;
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].title, "Data Error");
    EXPECT_EQ(f.ui.messages[0].text,
              "Answer Key line must start with 999000111 (score knowledge only) or 999001111 (score knowledge "
              "and judgment).");
    EXPECT_EQ(f.ui.messages[0].icon, Icon::Critical);
    EXPECT_FALSE(f.resultsExists());
  }
}

// A weight line that leaves nothing to score stops the run with a message
// instead of dividing by zero.
TEST(PrepareKey, NothingScoredEndsTheProgramBeforeTheReport) {
  RunFixture f;
  f.intake({answerLine("S1", "AB")}, answerLine("999000111", "AB"), answerLine("999000222", "G "));
  EXPECT_THROW(prepareKey(f.ctx), ProgramEnd);
  ASSERT_EQ(f.ui.messages.size(), 1u);
  EXPECT_EQ(f.ui.messages[0].title, "Data Error");
  EXPECT_EQ(f.ui.messages[0].text,
            "The weight line (999000222) leaves no question scored: every question column holds a blank, G or "
            "H.  At least one question must be scored.");
  EXPECT_EQ(f.ui.messages[0].icon, Icon::Critical);
  EXPECT_FALSE(f.resultsExists());
}

TEST(PrepareKey, NoStudentsEndsTheProgram) {
  RunFixture f;
  f.intake(std::vector<std::string>{}, answerLine("999000111", "AB"));
  EXPECT_THROW(prepareKey(f.ctx), ProgramEnd);
  EXPECT_EQ(f.ui.titles(), std::vector<std::string>{"Data Error"});
}

TEST(PrepareKey, MoreThan200StudentsEndsTheProgram) {
  RunFixture f;
  f.intake(std::vector<std::string>(201, answerLine("S", "A")), answerLine("999000111", "A"));
  EXPECT_THROW(prepareKey(f.ctx), ProgramEnd);
  EXPECT_EQ(f.ui.titles(), std::vector<std::string>{"Oversized Answer File"});
  EXPECT_FALSE(f.resultsExists());
}

// Key preparation writes no file: the report is written once the run is done.
TEST(PrepareKey, WritesNoReport) {
  RunFixture f;
  f.intake({answerLine("S1", "A")}, answerLine("999000111", "A"));
  prepareKey(f.ctx);
  EXPECT_FALSE(f.resultsExists());
}

}  // namespace
}  // namespace veltrane
