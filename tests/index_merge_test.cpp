/*
 * Checks the helpers that merge a shuffled test version onto a reference version. parseIndexLines
 * splits an index file's lines into item lines and key letters. Each item line holds a position in
 * columns 1 to 3, a source question number in columns 5 to 7 and option codes from column 10.
 * pairQuestions matches reference and version item lines by source number, and optionCodes reads
 * their codes. optionLetterMap turns a version's option letters into reference letters, and
 * reorderLine moves a student line's answers into reference question order.
 */
#include "input/index_merge.h"

#include <gtest/gtest.h>

#include "input/answer_files.h"

namespace veltrane {
namespace {

struct LetterMapCase {
  const char* name;
  const char* referenceCodes;
  const char* fileCodes;
  const char* expected;  // reference letter of the version's A, B, C, ...
};

// Lets googletest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const LetterMapCase& c, std::ostream* os) { *os << c.name; }

class OptionLetterMapTest : public ::testing::TestWithParam<LetterMapCase> {};

// With reference "1234" and file "3142", the version's A has code 3, which the reference gives to
// C, so A maps to C. B (code 1) maps to A, C (code 4) to D and D (code 2) to B, giving CADB. With
// reference "2413", code 3 belongs to the reference's D, so the same file codes give DCBA.
TEST_P(OptionLetterMapTest, MapsVersionLettersThroughCodeRanks) {
  const auto& c = GetParam();
  EXPECT_EQ(optionLetterMap(c.referenceCodes, c.fileCodes), c.expected);
}

// EndsAtBlank reads only "12" of "12 4". VersionHasMoreOptions maps code 3, which the reference
// lacks, to X. In LowestTwo, B's code 2 is the reference's rank-1 code, so B gets A raised by
// five, which is F.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionLetterMapTest,
    ::testing::Values(
        LetterMapCase{"SameOrder", "1234", "1234", "ABCD"},
        LetterMapCase{"FirstTwoSwapped", "1234", "2134", "BACD"},
        LetterMapCase{"Shuffled", "1234", "3142", "CADB"},
        LetterMapCase{"BothShuffled", "2413", "3142", "DCBA"},
        // Lowest codes "0" and "3" change nothing.
        LetterMapCase{"LowestZero", "0123", "1032", "BADC"},
        LetterMapCase{"LowestThree", "345", "534", "CAB"},
        // Lowest code "2": the reference letter of rank 1 rises by five.
        LetterMapCase{"LowestTwo", "234", "324", "BFC"},
        // Any other lowest code: the version's letter of rank 1 becomes X
        // and sorts last.
        LetterMapCase{"LowestOther", "ABCD", "BADC", "BDCA"},
        // The list ends at the first blank.
        LetterMapCase{"EndsAtBlank", "12 4", "21", "BA"},
        LetterMapCase{"VersionHasMoreOptions", "12", "123", "ABX"},
        LetterMapCase{"NoCodes", "123", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Columns are 1-based, and "  1 011  1234" has its codes in columns 10 to 13. At most five codes
// are taken ("52413XYZ" gives 52413), a blank ends them early, and a line that stops before column
// 10 gives none.
TEST(OptionCodes, ColumnsTenToFourteenUpToFirstBlank) {
  EXPECT_EQ(optionCodes("  1 011  1234"), "1234");
  EXPECT_EQ(optionCodes("  1 011  52413XYZ"), "52413");
  EXPECT_EQ(optionCodes("  1 011  12 45"), "12");
  EXPECT_EQ(optionCodes("  1 011"), "");
}

// Reference position 1 has source 011, which the version lists at position 2 with codes 3142.
// Source 012 is at version position 3, and source 013 is at position 1.
TEST(PairQuestions, PairsBySourceNumberInReferenceOrder) {
  const std::vector<std::string> reference = {"  1 011  1234", "  2 012  12345", "  3 013  123"};
  // The version lists its questions in its own order, with other positions.
  const std::vector<std::string> version = {"  1 013  231", "  2 011  3142", "  3 012  52413"};
  const auto pairs = pairQuestions(reference, version);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].referencePosition, 1);
  EXPECT_EQ(pairs[0].filePosition, 2);
  EXPECT_EQ(pairs[0].fileCodes, "3142");
  EXPECT_EQ(pairs[1].filePosition, 3);
  EXPECT_EQ(pairs[1].referenceCodes, "12345");
  EXPECT_EQ(pairs[2].filePosition, 1);
  for (const auto& p : pairs) EXPECT_EQ(p.referenceSource, p.fileSource);
}

// The reference lists position 2 first, yet pairs[0] belongs to position 1 (source 10), which is
// found at version position 2.
TEST(PairQuestions, ResultFollowsReferencePositionsNotListOrder) {
  const std::vector<std::string> reference = {"  2 020  12", "  1 010  12"};
  const std::vector<std::string> version = {"  1 020  21", "  2 010  21"};
  const auto pairs = pairQuestions(reference, version);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].referenceSource, 10);
  EXPECT_EQ(pairs[0].filePosition, 2);
  EXPECT_EQ(pairs[1].referenceSource, 20);
  EXPECT_EQ(pairs[1].filePosition, 1);
}

// The version asks source 003 first, then 001 and 002. Answers X, Y, Z in version columns 1 to 3
// become Y (001), Z (002), X (003) in reference order, and the 10-character head is kept.
TEST(ReorderLine, TakesColumnsInPairOrder) {
  const auto pairs = pairQuestions({"  1 001  12", "  2 002  12", "  3 003  12"},
                                   {"  1 003  12", "  2 001  12", "  3 002  12"});
  EXPECT_EQ(reorderLine("S00000001 XYZ", pairs), "S00000001 YZX");
}

TEST(ReorderLine, MissingColumnIsBlankNotAShift) {
  const auto pairs = pairQuestions({"  1 001  12", "  2 002  12", "  3 003  12"},
                                   {"  1 003  12", "  2 001  12", "  3 002  12"});
  // Only the first item column is present: it belongs to question 3.
  EXPECT_EQ(reorderLine("S00000001 X", pairs), "S00000001   X");
  // A line shorter than its head keeps a 10-character head.
  EXPECT_EQ(reorderLine("S1", pairs), "S1           ");
  // An absent weight or special line stays absent.
  EXPECT_EQ(reorderLine("", pairs), "");
}

// Builds an index file: nine header lines, then item lines with trailing blanks such as "  1 001
// 1234   ", an empty line, KEY and a dashed line. After these comes one key line per item whose
// letter is 'A' + i % 4, so items 1, 2 and 3 give B, C and D.
std::vector<std::string> indexLines(int items, bool withKey) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 9; ++i) lines.push_back("header " + std::to_string(i));
  for (int i = 1; i <= items; ++i) {
    std::string n = std::to_string(i);
    n = std::string(3 - n.size(), ' ') + n;
    lines.push_back(n + " " + std::string(3 - std::to_string(i).size(), '0') + std::to_string(i) + "  1234   ");
  }
  lines.push_back("");
  lines.push_back("KEY");
  lines.push_back("---");
  if (withKey)
    for (int i = 1; i <= items; ++i) lines.push_back("    " + std::string(1, static_cast<char>('A' + i % 4)));
  return lines;
}

TEST(ParseIndexLines, ItemBlockAndKeyBlock) {
  auto lines = indexLines(3, true);
  lines.push_back("");
  lines.push_back("  9 Z after the key block");
  const auto c = parseIndexLines(lines);
  ASSERT_EQ(c.itemLines.size(), 3u);
  EXPECT_EQ(c.itemLines[0], "  1 001  1234");  // trailing blanks removed
  EXPECT_EQ(c.itemLines[2], "  3 003  1234");
  EXPECT_EQ(c.key, "BCD");
  EXPECT_FALSE(c.overLimit);
}

TEST(ParseIndexLines, MissingKeyBlockGivesEmptyKey) {
  const auto c = parseIndexLines(indexLines(2, false));
  EXPECT_EQ(c.itemLines.size(), 2u);
  EXPECT_EQ(c.key, "");
}

TEST(ParseIndexLines, TruncatedFiles) {
  EXPECT_TRUE(parseIndexLines({}).itemLines.empty());
  EXPECT_TRUE(parseIndexLines({"h1", "h2", "h3"}).itemLines.empty());
  // Items but no empty line and no key block.
  auto lines = indexLines(2, false);
  lines.resize(11);
  const auto c = parseIndexLines(lines);
  EXPECT_EQ(c.itemLines.size(), 2u);
  EXPECT_EQ(c.key, "");
}

// indexLines(200) writes 200 item lines, which parseIndexLines flags with overLimit; 199 pass with
// all 199 key letters.
TEST(ParseIndexLines, AcceptsAHundredNinetyNineItemsNotTwoHundred) {
  const auto ok = parseIndexLines(indexLines(199, true));
  EXPECT_FALSE(ok.overLimit);
  EXPECT_EQ(ok.itemLines.size(), 199u);
  EXPECT_EQ(ok.key.size(), 199u);
  EXPECT_TRUE(parseIndexLines(indexLines(200, true)).overLimit);
}

}  // namespace
}  // namespace veltrane
