#include "report/topic_files.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/critical_r.h"
#include "core/text_writer.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using Lines = std::vector<std::string>;

ItemStatistics item(int number, int right, int pbrThousandths = 0, int included = 1) {
  return ItemStatistics{number, right, included, pbrThousandths, 0, right * 1000, 0};
}

std::vector<int> numbers(const std::vector<ItemStatistics>& items) {
  std::vector<int> out;
  for (const auto& i : items) out.push_back(i.itemNumber);
  return out;
}

// Highest score first, ties in ascending item order (the last questions too);
// records outside the stage are dropped only when the run excludes columns.
TEST(OrderGroupItems, ScoreThenItemNumber) {
  std::vector<ItemStatistics> items = {item(7, 9), item(2, 12), item(9, 9), item(4, 9, 0, 0), item(3, 12)};
  auto kept = items;
  orderGroupItems(kept, ScoringMode::KnowledgeOnly, 0);
  EXPECT_EQ(numbers(kept), (std::vector<int>{2, 3, 4, 7, 9}));
  orderGroupItems(items, ScoringMode::KnowledgeOnly, 1);
  EXPECT_EQ(numbers(items), (std::vector<int>{2, 3, 7, 9}));

  // Under knowledge-and-judgment the item score field decides, not the number right.
  std::vector<ItemStatistics> kj = {ItemStatistics{1, 5, 1, 0, 0, 6500, 0}, ItemStatistics{2, 6, 1, 0, 0, 6000, 0}};
  orderGroupItems(kj, ScoringMode::KnowledgeAndJudgment, 0);
  EXPECT_EQ(numbers(kj), (std::vector<int>{1, 2}));
}

// The squared deviations run over every question, zero scores included.
TEST(SummariseQuestionScores, ZeroScoresCountInTheSpread) {
  const auto s = summariseQuestionScores({item(1, 10), item(2, 0)}, ScoringMode::KnowledgeOnly);
  EXPECT_FLOAT_EQ(s.mean, 5.0f);
  EXPECT_FLOAT_EQ(s.sd, std::sqrt(50.0f));  // (25 + 25) / 1
  EXPECT_EQ(summariseQuestionScores({item(1, 7)}, ScoringMode::KnowledgeOnly).sd, 0.0f);
  const auto empty = summariseQuestionScores({}, ScoringMode::KnowledgeOnly);
  EXPECT_EQ(empty.mean, 0.0f);
  EXPECT_EQ(empty.sd, 0.0f);
}

class ItemListColumn : public ::testing::Test {
protected:
  Lines column(const std::vector<ItemStatistics>& items, int group) {
    return itemListColumn(items, group, c, summariseQuestionScores(items, c.scoringMode), counts);
  }
  ItemListContext c{25, ScoringMode::KnowledgeOnly, CriticalRTable::instance().valuesFor(27), 2};  // df 25
  std::array<int, 5> counts{};
};

// The worked rows: a first-group item at the 0.05 level, an unfinished item
// at 36 percent with the comment, a tie with blanks for PCT and RAW.
TEST_F(ItemListColumn, RowsAndHeadLines) {
  auto lines = column({item(5, 23, 400)}, 1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], " 92  23  (AVG)");
  EXPECT_EQ(lines[1], "  0   0  (SD)");
  EXPECT_EQ(lines[2], "  A_MASTERY or EASY__");
  EXPECT_EQ(lines[3], "PCT RAW QUE S L COMMENT   ");
  EXPECT_EQ(lines[4], std::string(24, '-'));
  EXPECT_EQ(lines[5], " 92  23   5 B _");

  lines = column({item(7, 9), item(8, 9, -400), item(11, 10, 140)}, 2);
  EXPECT_EQ(lines[2], "  B_UNFINISHED_______");
  EXPECT_EQ(lines[5], " 36   9   7   _ BAD?");
  EXPECT_EQ(lines[6], "          8NB _ BAD?");  // negative: N, not counted
  EXPECT_EQ(lines[7], " 40  10  11 E _");       // 40 percent is not very difficult
  EXPECT_EQ(counts, (std::array<int, 5>{0, 1, 0, 0, 1}));  // B of item 5, E of item 11

  // The first group never carries the comment.
  EXPECT_EQ(column({item(3, 2)}, 1)[5], "  8   2   3   _");
}

// D is shown from level code 1, E from 2; a suppressed letter is not counted.
TEST_F(ItemListColumn, LevelCodeSuppressesWeakLetters) {
  c.discrimLevelCode = 0;
  const auto lines = column({item(1, 12, 300), item(2, 11, 140)}, 3);  // D and E
  EXPECT_EQ(lines[5], " 48  12   1   _");
  EXPECT_EQ(lines[6], " 44  11   2   _");
  EXPECT_EQ(counts, (std::array<int, 5>{0, 0, 0, 0, 0}));
}

// Knowledge-and-judgment: item score 22.5 of 25 shows PCT 90 and RAW 22; the
// comment follows the low-score flag.
TEST_F(ItemListColumn, KnowledgeAndJudgment) {
  c.scoringMode = ScoringMode::KnowledgeAndJudgment;
  const ItemStatistics high{4, 21, 1, 0, 0, 22500, 0}, low{6, 8, 1, 0, 0, 9000, 1};
  const auto lines = column({high, low}, 2);
  EXPECT_EQ(lines[0], " 63  16  (AVG)");  // m = 15.75
  EXPECT_EQ(lines[5], " 90  22   4   _");
  EXPECT_EQ(lines[6], " 36   9   6   _ BAD?");
}

struct FrequencyCase {
  const char* name;
  std::vector<long> values;
  int divisor;
  int cap;
  Lines expected;
};

class FrequencyRows : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(FrequencyRows, CountsEachValueFromHighestToLowest) {
  const auto& c = GetParam();
  EXPECT_EQ(frequencyRows(c.values, c.divisor, c.cap), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyRows,
    ::testing::Values(
        FrequencyCase{"WorkedExample", {20, 20, 17, 17}, 25, 12,
                      {" 80  20 :   2XX", " 76  19 :   0", " 72  18 :   0", " 68  17 :   2XX"}},
        FrequencyCase{"GapDownToZero", {10, 0}, 10, 12,
                      {"100  10 :   1X", " 90   9 :   0", " 80   8 :   0", " 70   7 :   0", " 60   6 :   0",
                       " 50   5 :   0", " 40   4 :   0", " 30   3 :   0", " 20   2 :   0", " 10   1 :   0",
                       "  0   0 :   1X"}},
        FrequencyCase{"ZerosShareOneRow", {1, 0, 0, 0}, 4, 11, {" 25   1 :   1X", "  0   0 :   3XXX"}},
        FrequencyCase{"TwelveUnderCapEleven", std::vector<long>(12, 5), 10, 11, {" 50   5 :  12XXXXXXXXXXXM"}},
        FrequencyCase{"TwelveUnderCapTwelve", std::vector<long>(12, 5), 10, 12, {" 50   5 :  12XXXXXXXXXXXX"}},
        FrequencyCase{"ThirteenUnderCapTwelve", std::vector<long>(13, 5), 10, 12, {" 50   5 :  13XXXXXXXXXXXXM"}},
        FrequencyCase{"NoDivisorGivesZeroPercent", {0, 0}, 0, 11, {"  0   0 :   2XX"}},
        FrequencyCase{"Empty", {}, 10, 11, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The question table counts by number right in both modes, highest first.
TEST(QuestionTableColumn, CountsNumberRight) {
  const std::vector<ItemStatistics> ordered = {ItemStatistics{1, 5, 1, 0, 0, 6500, 0},
                                               ItemStatistics{2, 6, 1, 0, 0, 6000, 0}};
  const auto lines = questionTableColumn(ordered, 2, 6.25f, 10);
  EXPECT_EQ(lines, (Lines{" 63   6   2", "  B__________________", "PCT RAW FREQ", std::string(24, '-'),
                          " 60   6 :   1X", " 50   5 :   1X"}));
  // A group without questions: 0, 0 and 0 questions, no rows.
  EXPECT_EQ(questionTableColumn({}, 1, 0.0f, 10),
            (Lines{"  0   0   0", "  A__________________", "PCT RAW FREQ", std::string(24, '-')}));
}

TEST(StudentTableColumn, HalfPointsCountUp) {
  const auto lines = studentTableColumn({7.5f, 7.5f, 7.0f}, 3, 10, 22.0f / 3.0f, 3);
  EXPECT_EQ(lines[0], " 73   7   3");
  EXPECT_EQ(lines[1], "  C__________________");
  EXPECT_EQ(Lines(lines.begin() + 4, lines.end()), (Lines{" 80   8 :   2XX", " 70   7 :   1X"}));
  // A group without questions: every student at 0, percent 0.
  EXPECT_EQ(studentTableColumn({0, 0, 0, 0}, 1, 0, 0.0f, 4).back(), "  0   0 :   4XXXX");
  EXPECT_EQ(studentTableColumn({0, 0, 0, 0}, 1, 0, 0.0f, 4).front(), "  0   0   4");
}

// Old lines padded to the columns already in; missing old lines stand as
// blanks, missing new lines as 26 blanks.
TEST(MergeColumn, PadsBothSides) {
  const std::string b26(26, ' ');
  EXPECT_EQ(mergeColumn({"abc", "de"}, {"X"}, 1), (Lines{"abc" + std::string(23, ' ') + "X", "de" + std::string(24, ' ') + b26}));
  EXPECT_EQ(mergeColumn({"abc"}, {"X", "Y", "Z"}, 2),
            (Lines{"abc" + std::string(49, ' ') + "X", b26 + b26 + "Y", b26 + b26 + "Z"}));
  EXPECT_EQ(mergeColumn({}, {}, 1), Lines{});
}

TEST(PutColumn, CreatesThenMergesBeside) {
  testing::TempFolder folder;
  const auto file = folder.path() / "Topic1R.TXT";
  folder.writeLines("Topic1R.TXT", {"OLD", "OLD", "OLD"});
  EXPECT_EQ(putColumn(file, {"one", "two"}, 0).errorBeforeReading, 0);
  EXPECT_EQ(putColumn(file, {"three"}, 1).errorBeforeReading, 0);
  EXPECT_EQ(folder.readText("Topic1R.TXT"),
            "one" + std::string(23, ' ') + "three\r\n" + "two" + std::string(23, ' ') + std::string(26, ' ') + "\r\n");
}

// A work file that cannot be written (a folder stands in its place) reports
// the failure; a later column whose old file cannot be read still lands in
// its own columns.
TEST(PutColumn, ReportsFilesThatCannotBeCreatedOrRead) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "Topic1H.TXT");
  EXPECT_NE(putColumn(folder.path() / "Topic1H.TXT", {"x"}, 0).errorBeforeReading, 0);

  const auto result = putColumn(folder.path() / "STopic1H.TXT", {"new"}, 2);
  EXPECT_NE(result.errorBeforeReading, 0);
  EXPECT_EQ(result.errorAfterReading, 0);
  EXPECT_EQ(folder.readText("STopic1H.TXT"), std::string(52, ' ') + "new\r\n");
}

}  // namespace
}  // namespace veltrane
