/*
 * Checks the number and text masks of format, the rounding helpers, TextWriter and readTextLines
 * against exact expected text. The mask cases are parameterized tables whose name field becomes
 * each test's name. The writer tests write a file in a TempFolder and compare its bytes, CR LF
 * line ends included, so each writer is closed or destroyed before the file is read back.
 */
#include "core/text_writer.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace veltrane {
namespace {

// The suite's naming lambda hands name to gtest unchanged, so each name must be unique and made
// only of letters, digits and underscores.
struct NumberCase {
  const char* name;
  double value;
  const char* mask;
  const char* expected;
};

class FormatNumber : public ::testing::TestWithParam<NumberCase> {};

// In the cases below a minus sign widens the field ("-0.123" for mask "0.000"), exact halves round
// away from zero (0.8125 gives 0.813), a value wider than its zeros is shown whole, and a "#"
// place prints no needless zero ("0.0#" of 0.8 gives "0.8").
TEST_P(FormatNumber, AppliesMask) {
  const auto& c = GetParam();
  EXPECT_EQ(format(c.value, c.mask), c.expected);
}

// The worked cases of the report conventions and every numeric mask the
// report writers use.
INSTANTIATE_TEST_SUITE_P(
    Masks, FormatNumber,
    ::testing::Values(
        NumberCase{"ThreeDecimals", 3.14159, "0.000", "3.142"},
        NumberCase{"NegativeIsOneWider", -0.1234, "0.000", "-0.123"},
        NumberCase{"ZeroFilledWithBlanksInFront", 5.4, "    000.0", "    005.4"},
        NumberCase{"MeanRoundsToOneDecimal", 45.25, "    000.0", "    045.3"},
        NumberCase{"HundredsNeedNoPadding", 123.44, "    000.0", "    123.4"},
        NumberCase{"MoreDigitsThanPlaces", 1234.5, "    000.0", "    1234.5"},
        NumberCase{"TwoIntegerZeros", 3.25, "00.00", "03.25"},
        NumberCase{"ReliabilityValue", 0.8, "0.000", "0.800"},
        NumberCase{"ExactHalfAwayFromZero", 0.8125, "0.000", "0.813"},
        NumberCase{"NegativeExactHalfAwayFromZero", -0.0625, "0.000", "-0.063"},
        NumberCase{"NegativeRoundingToZeroHasNoSign", -0.0004, "0.000", "0.000"},
        NumberCase{"CarryIntoIntegerPart", 0.9996, "0.000", "1.000"},
        NumberCase{"OptionalSecondDecimal", 0.854, "0.0#", "0.85"},
        NumberCase{"OptionalDecimalDropped", 0.8, "0.0#", "0.8"},
        NumberCase{"OptionalDecimalOfZero", 0.0, "0.0#", "0.0"},
        NumberCase{"OptionalDecimalNegative", -0.123, "0.0#", "-0.12"},
        NumberCase{"NoLeadingZerosSmall", 2.345, "##0.0", "2.3"},
        NumberCase{"NoLeadingZerosTwoDigits", 12.3, "##0.0", "12.3"},
        NumberCase{"NoLeadingZerosBelowOne", 0.25, "##0.0", "0.3"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
  const char* name;
  std::string value;
  const char* mask;
  const char* expected;
};

class FormatText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatText, AppliesMask) {
  const auto& c = GetParam();
  EXPECT_EQ(format(c.value, c.mask), c.expected);
}

// In these masks each "@" holds one character, and the value is right-aligned in the run of "@"
// unless the mask starts with "!", which left-aligns and prints nothing itself. Other characters
// stay as literals, and a value longer than the run is shown whole, as "1234" in "@@@".
INSTANTIATE_TEST_SUITE_P(
    Masks, FormatText,
    ::testing::Values(TextCase{"RightAligned", "7", "@@@", "  7"},
                      TextCase{"LiteralsAround", "45", "    @@@  ", "     45  "},
                      TextCase{"LeftAligned", "7", "!@@@", "7  "},
                      TextCase{"Slash", "12", "  @@@/", "   12/"},
                      TextCase{"LongerValueShownWhole", "1234", "@@@", "1234"},
                      TextCase{"LeadingBlank", "5", " @@@", "   5"},
                      TextCase{"TrailingBlanks", "12", "@@@  ", " 12  "},
                      TextCase{"StudentCell", "3", "@@@   ", "  3   "},
                      TextCase{"RangeCell", "40", "@@@         ", " 40         "},
                      TextCase{"LetterFirst", "B", "@        ", "B        "},
                      TextCase{"LetterInColumn16", "A", "     @        ", "     A        "},
                      TextCase{"BlankLetter", " ", "     @        ", "              "},
                      TextCase{"EmptyValue", "", "@@@", "   "}),
    [](const auto& info) { return std::string(info.param.name); });

// Integers and floats are turned into their decimal text before the mask applies, so 0.5f fills
// "@@@" exactly as "0.5".
TEST(Format, IntegersUseTheirDecimalText) {
  EXPECT_EQ(format(7, "@@@"), "  7");
  EXPECT_EQ(format(-3, "@@@"), " -3");
  EXPECT_EQ(format(1234, "@@@"), "1234");
  EXPECT_EQ(format(0.5f, "@@@"), "0.5");
}

TEST(Helpers, NumTextWholePartAndRounding) {
  // numText keeps a blank in the sign place for zero and positive values, so "-5" has the same
  // width as " 5".
  EXPECT_EQ(numText(5), " 5");
  EXPECT_EQ(numText(0), " 0");
  EXPECT_EQ(numText(-5), "-5");
  EXPECT_EQ(wholePart(2.7), 2);
  EXPECT_EQ(wholePart(-2.5), -3);  // toward minus infinity
  EXPECT_EQ(roundHalfUp(2.5), 3);
  // roundHalfEven sends exact halves to the even neighbour (2.5 to 2, 3.5 to 4, -0.5 to 0), while
  // 2.6 is no half and goes to 3.
  EXPECT_EQ(roundHalfEven(2.5), 2);
  EXPECT_EQ(roundHalfEven(3.5), 4);
  EXPECT_EQ(roundHalfEven(-0.5), 0);
  EXPECT_EQ(roundHalfEven(2.6), 3);
}

// Columns count from 1. "abc" fills columns 1-3, so tab(6) adds two blanks. After 30 "y" the
// cursor stands at column 31, so tab(25) ends the line and adds 24 blanks, which puts "z" in
// column 25.
TEST(TextWriter, LinesEndWithCrLfAndTabMovesOrBreaks) {
  testing::TempFolder dir;
  const auto file = dir.path() / "out.txt";
  TextWriter w;
  ASSERT_TRUE(w.open(file, TextWriter::Mode::Write));
  w.write("abc");
  w.tab(6);                         // to column 6
  w.write("x");
  w.endLine();
  w.write(std::string(30, 'y'));
  w.tab(25);                        // line already past column 25: next line
  w.write("z");
  w.endLine();
  w.tab(0);                         // below 1 counts as 1
  w.write("q");
  w.tab(2);                         // already at column 2: no blank
  w.writeLine("r");
  w.dashes(3);
  w.pageFeed();
  w.endLine();                      // an empty line
  // The file is read back only after close, so the written bytes must be on disk by then.
  w.close();
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(dir.readText("out.txt"), "abc  x\r\n" + std::string(30, 'y') + "\r\n" + std::string(24, ' ') +
                                         "z\r\nqr\r\n---\r\n\f\r\n\r\n");
}

TEST(TextWriter, AppendKeepsContentAndWriteEmptiesIt) {
  testing::TempFolder dir;
  const auto file = dir.path() / "out.txt";
  {
    // Each writer is destroyed at its closing brace, and the readback after both blocks needs that
    // to flush and close the file.
    TextWriter w;
    ASSERT_TRUE(w.open(file, TextWriter::Mode::Write));
    w.writeLine("one");
  }
  {
    TextWriter w;
    ASSERT_TRUE(w.open(file, TextWriter::Mode::Append));
    w.writeLine("two");
  }
  EXPECT_EQ(dir.readText("out.txt"), "one\r\ntwo\r\n");
  {
    TextWriter w;
    // Opening in Write mode truncates the file, even when nothing is written afterwards.
    ASSERT_TRUE(w.open(file, TextWriter::Mode::Write));
  }
  EXPECT_EQ(dir.readText("out.txt"), "");
}

TEST(TextWriter, OpenFailsInMissingFolder) {
  testing::TempFolder dir;
  TextWriter w;
  // open does not create the missing "no" folder. writeLine after a failed open writes nothing,
  // and ok() stays false.
  EXPECT_FALSE(w.open(dir.path() / "no" / "such.txt", TextWriter::Mode::Write));
  w.writeLine("ignored");
  EXPECT_FALSE(w.ok());
}

TEST(ReadTextLines, AcceptsCrLfLfAndLoneCrAndDropsByteOrderMark) {
  testing::TempFolder dir;
  // The file starts with the UTF-8 byte order mark and mixes CR LF, LF and lone CR ends. The
  // doubled CR LF yields an empty line, and "last" is still returned although it has no line end.
  dir.writeText("a.txt", "\xEF\xBB\xBF" "one\r\ntwo\nthree\rfour\r\n\r\nlast");
  std::vector<std::string> lines;
  ASSERT_TRUE(readTextLines(dir.path() / "a.txt", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
  EXPECT_FALSE(readTextLines(dir.path() / "missing.txt", lines));
  EXPECT_FALSE(readTextLines(dir.path(), lines));  // a folder is not a text file
}

}  // namespace
}  // namespace veltrane
