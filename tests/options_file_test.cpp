/*
 * Tests how the PXOpt.INI options file is read into an OptionSettings record through
 * loadOptionSettings and storeOptionValue. The fixture writes the file into a temporary folder,
 * loads it into a copy of `before`, and collects every message the scripted UI is asked to show.
 * The cases cover a missing file, comment, header and blank lines, a later line overriding an
 * earlier one, unknown or malformed keys, and the `.1` active-section mark. A parameterised suite
 * checks the numeric codes derived from the leading characters of the Demo1 and DiscrimLevel1
 * values.
 */
#include "app/options_file.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

class OptionsFile : public ::testing::Test {
protected:
  // Loads into a copy of `before` and ignores the returned flag, so tests see only the resulting
  // settings and `ui.messages`.
  OptionSettings load(const std::vector<std::string>& lines) {
    dir.writeLines("PXOpt.INI", lines);
    OptionSettings s = before;
    loadOptionSettings(AppFolder(dir.path()), s, ui);
    return s;
  }
  testing::TempFolder dir;
  ScriptedUi ui;
  // Starts at the defaults; tests overwrite fields here to show which values a file leaves
  // untouched.
  OptionSettings before = defaultOptionSettings();
};

// A missing file makes the load return false, resets the option fields to their defaults and shows
// no message, but leaves hasActiveSections alone.
TEST_F(OptionsFile, MissingFileGivesDefaults) {
  OptionSettings s;
  s.optimize = "Discrimination";
  s.hasActiveSections = true;
  EXPECT_FALSE(loadOptionSettings(AppFolder(dir.path()), s, ui));
  EXPECT_EQ(s.optimize, "Reliability");
  EXPECT_EQ(s.page1Dis, "By Item Number");
  EXPECT_EQ(s.page1Rel, "Mastery Items First");
  EXPECT_EQ(s.advAnaly, "KR20");
  EXPECT_EQ(s.pages1234, "All 4");
  EXPECT_EQ(s.gradeKey, ",90,80,70,60,0");
  EXPECT_EQ(s.demoMode, 0);
  EXPECT_EQ(s.discrimLevelCode, 1);
  EXPECT_EQ(s.masteryPercent, 90);
  EXPECT_TRUE(s.hasActiveSections);  // not changed by a missing file
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(OptionsFile, ReadsChosenLinesAndSkipsAlternativesHeadersAndComments) {
  auto s = load({
      "; Veltrane options",
      "[Optimize]                ; what to optimise",
      ";Optimize=Reliability",
      " Optimize=Discrimination   ; chosen",
      "",
      "[Page1Dis].1              ; active section",
      " Page1Dis=Both",
      "[Grades]",
      " GradeKey=,92,83,75.0,66,0",
      " AdvAnaly=Co alpha",
      " Pages1234=1",
      " Page1Rel=All Items in Order",
      " Demo1=Two answer files",
      " DiscrimLevel1=1-20% level",
      " Mastery1=85%",
  });
  EXPECT_EQ(s.optimize, "Discrimination");
  EXPECT_EQ(s.page1Dis, "Both");
  EXPECT_EQ(s.gradeKey, ",92,83,75.0,66,0");
  // Only the first four characters of "Co alpha" are expected to be kept.
  EXPECT_EQ(s.advAnaly, "Co a");
  EXPECT_EQ(s.pages1234, "1");
  EXPECT_EQ(s.page1Rel, "All Items in Order");
  // "Two answer files" maps to code 3, distinct from the "Two scanner files" code 4 in the cases
  // below.
  EXPECT_EQ(s.demoMode, 3);
  // "1-20% level" gives 2, replacing the default of 1.
  EXPECT_EQ(s.discrimLevelCode, 2);  // the file's value takes effect
  EXPECT_EQ(s.masteryPercent, 85);
  EXPECT_TRUE(s.hasActiveSections);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(OptionsFile, OnlyCommentsAndHeadersChangeNothing) {
  before.optimize = "Discrimination";
  before.masteryPercent = 77;
  // No line carries a key, so the fields set in `before` survive, and with no `.1` mark
  // hasActiveSections ends false.
  auto s = load({"; comment", "[Optimize]   ; inactive header with a comment", "   ", "[Grades]"});
  EXPECT_EQ(s.optimize, "Discrimination");
  EXPECT_EQ(s.masteryPercent, 77);
  EXPECT_FALSE(s.hasActiveSections);
}

// The program's record before its first read: a key the file lacks takes
// its default, not empty text or 0 (the window and `process` both start so).
TEST_F(OptionsFile, FirstReadOfAFileLackingKeysLeavesTheirDefaults) {
  dir.writeLines("PXOpt.INI", {"Optimize=Discrimination", "Page1Rel=Mastery Items First", "Pages1234=1"});
  OptionSettings s;
  ASSERT_TRUE(loadOptionSettings(AppFolder(dir.path()), s, ui));
  EXPECT_EQ(s.optimize, "Discrimination");
  EXPECT_EQ(s.pages1234, "1");
  EXPECT_EQ(s.masteryPercent, 90);
  EXPECT_EQ(s.discrimLevelCode, 1);
  EXPECT_EQ(s.gradeKey, ",90,80,70,60,0");
  EXPECT_EQ(s.page1Dis, "By Item Number");
  EXPECT_EQ(s.advAnaly, "KR20");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(OptionsFile, LastOfSeveralLinesWins) {
  auto s = load({"Optimize=Discrimination", "Optimize=Reliability"});
  EXPECT_EQ(s.optimize, "Reliability");
}

TEST_F(OptionsFile, UnknownKeyAndJunkLinesShowParameterErrorAndChangeNothing) {
  // "Optimize = Reliability" is rejected because its key keeps the trailing blank, which is why
  // the first message ends in "Optimize ".
  auto s = load({"Optimize=Discrimination", "Optimize = Reliability", "just some words", "Colour=blue"});
  EXPECT_EQ(s.optimize, "Discrimination");  // neither the blank-padded key nor the junk line changes it
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0].title, "PXOpt.INI Parameter Error");
  EXPECT_EQ(ui.messages[0].text, "Will use default value for Optimize ");
  EXPECT_EQ(ui.messages[0].icon, Icon::Information);
  EXPECT_EQ(ui.messages[1].text, "Will use default value for just some words");
  EXPECT_EQ(ui.messages[2].text, "Will use default value for Colour");
}

// "80.1" ends in `.1`, so the line only sets the active mark and gradeKey keeps its default.
TEST_F(OptionsFile, ValueEndingInDotOneIsAnActiveMarkNotAValue) {
  auto s = load({"GradeKey=,90,80.1"});
  EXPECT_TRUE(s.hasActiveSections);
  EXPECT_EQ(s.gradeKey, ",90,80,70,60,0");
}

struct CodeCase {
  const char* name;
  const char* line;
  int demoMode;
  int discrimLevelCode;
};

class OptionCodes : public OptionsFile, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(OptionCodes, FirstCharactersDecideTheCode) {
  // -1 is a sentinel: a case whose expectation is -1 skips that check, so each line is judged only
  // on the code it sets.
  before.demoMode = -1;
  before.discrimLevelCode = -1;
  auto s = load({GetParam().line});
  if (GetParam().demoMode >= 0) {
    EXPECT_EQ(s.demoMode, GetParam().demoMode);
  }
  if (GetParam().discrimLevelCode >= 0) {
    EXPECT_EQ(s.discrimLevelCode, GetParam().discrimLevelCode);
  }
}

// The match is case-sensitive: "One Answer file" falls to 0, the same code as "None".
INSTANTIATE_TEST_SUITE_P(
    Codes, OptionCodes,
    ::testing::Values(CodeCase{"OneAnswer", "Demo1=One answer file", 1, -1},
                      CodeCase{"OneAnswerCapitalIsNone", "Demo1=One Answer file", 0, -1},
                      CodeCase{"OneScanner", "Demo1=One scanner file", 2, -1},
                      CodeCase{"TwoScanner", "Demo1=Two scanner files", 4, -1},
                      CodeCase{"NoDemo", "Demo1=None", 0, -1},
                      CodeCase{"FivePercent", "DiscrimLevel1=1-5% level", -1, 0},
                      CodeCase{"TenPercent", "DiscrimLevel1=1-10% level", -1, 1},
                      CodeCase{"TwentyPercent", "DiscrimLevel1=1-20%", -1, 2},
                      CodeCase{"FiftyPercent", "DiscrimLevel1=1-50% level", -1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The final character (the percent sign) is dropped before rounding: "82.5%" becomes 82.5 and
// rounds half to even, giving 82. The key must match exactly, so "Mastery" without the trailing 1
// returns false.
TEST(StoreOptionValue, MasteryDropsTheLastCharacterAndRoundsHalfToEven) {
  OptionSettings s;
  EXPECT_TRUE(storeOptionValue("Mastery1", "90%", s));
  EXPECT_EQ(s.masteryPercent, 90);
  EXPECT_TRUE(storeOptionValue("Mastery1", "82.5%", s));
  EXPECT_EQ(s.masteryPercent, 82);
  EXPECT_FALSE(storeOptionValue("Mastery", "90%", s));
}

}  // namespace
}  // namespace veltrane
