#include "analysis/item_statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/critical_r.h"
#include "report/table_r1.h"
#include "core/text_writer.h"
#include "statistics_fixture.h"

namespace veltrane {
namespace {

using testing::StatsFixture;

// Runs the statistics of the current mask over the class.
StageStatistics statistics(StatsFixture& f, int stage = 0) {
  f.run.stage = stage;
  EXPECT_TRUE(f.scoreStage());
  std::optional<StageStatistics> s = stageStatistics(f.ctx, f.sumSquares);
  EXPECT_TRUE(s.has_value());
  return s ? *s : StageStatistics{};
}

StatsFixture& discrimination(StatsFixture& f) {
  f.options.optimize = "Discrimination";
  return f;
}

// Textbook coefficients in double: KR20 with population variances, alpha
// with sample variances, over every student and every item.
struct Textbook {
  double kr20 = 0;
  double alpha = 0;
};

Textbook textbook(const std::vector<std::vector<double>>& x) {
  const double n = static_cast<double>(x.size());
  const std::size_t k = x[0].size();
  std::vector<double> totals;
  for (const auto& row : x) {
    double t = 0;
    for (double v : row) t += v;
    totals.push_back(t);
  }
  auto variance = [&](const std::vector<double>& v, double denominator) {
    double mean = 0;
    for (double a : v) mean += a;
    mean /= n;
    double ss = 0;
    for (double a : v) ss += (a - mean) * (a - mean);
    return ss / denominator;
  };
  double sumPq = 0, sumItemVariance = 0;
  for (std::size_t j = 0; j < k; ++j) {
    std::vector<double> column;
    for (const auto& row : x) column.push_back(row[j]);
    double p = 0;
    for (double a : column) p += a == 1.0 ? 1 : 0;
    p /= n;
    sumPq += p * (1 - p);
    sumItemVariance += variance(column, n - 1);
  }
  const double kk = static_cast<double>(k);
  return {kk / (kk - 1) * (1 - sumPq / variance(totals, n)), kk / (kk - 1) * (1 - sumItemVariance / variance(totals, n - 1))};
}

// A class of 12 with an item everybody gets right, one nobody does, blanks,
// and a student who scores nothing.
const std::string kKey = "ABCDABCD";
const std::vector<std::string> kClass = {"ABCDBBCD", "ABCDCBC ", "ABCACBDD", "AB DCCCD", "BBCDDBAD", "ABDACBCA",
                                         "CBCBDD D", "AB ABBBC", "DBADCCAB", "ABCD DCD", "CBBACAAA", "DBAACAAA"};

std::vector<std::vector<double>> itemScores(const std::vector<std::string>& marks, const std::string& key, double blank) {
  std::vector<std::vector<double>> x;
  for (const auto& m : marks) {
    std::vector<double> row;
    for (std::size_t j = 0; j < key.size(); ++j) row.push_back(m[j] == key[j] ? 1.0 : (m[j] == ' ' ? blank : 0.0));
    x.push_back(row);
  }
  return x;
}

TEST(ItemStatistics, ReliabilityEqualsTextbookKr20AndAlpha) {
  {
    StatsFixture f;
    f.setClass(kKey, kClass, ScoringMode::KnowledgeOnly);
    const TestStatistics s = statistics(discrimination(f)).test;
    const Textbook t = textbook(itemScores(kClass, kKey, 0.0));
    EXPECT_NEAR(s.reliability, t.kr20, 1e-5);
    // For 0/1 items alpha and KR20 are the same coefficient.
    EXPECT_NEAR(t.alpha, t.kr20, 1e-12);
    EXPECT_NEAR(s.alpha, t.alpha, 1e-5);
  }
  {
    StatsFixture f;
    f.setClass(kKey, kClass, ScoringMode::KnowledgeAndJudgment);
    const TestStatistics s = statistics(discrimination(f)).test;
    const Textbook t = textbook(itemScores(kClass, kKey, 0.5));
    EXPECT_NEAR(s.reliability, t.alpha, 1e-5);
  }
}

// Five students, items "AAA": S2 leaves item 3 blank, S4 item 2.
const std::vector<std::string> kSmall = {"AAA", "AA ", "ABA", "A A", "BBB"};

TEST(ItemStatistics, BlankIsWrongUnderKnowledgeOnlyAndInNeitherGroupUnderJudgment) {
  // Item 2: right S1, S2; wrong S3, S5; blank S4.
  StatsFixture ko;
  ko.setClass("AAA", kSmall, ScoringMode::KnowledgeOnly);
  const auto koItems = statistics(discrimination(ko)).items;
  // Scores 3 2 2 2 0, SS 4.8; right mean 2.5, wrong mean (2 + 2 + 0) / 3;
  // r = 1.1667 / sqrt(4.8) x sqrt(5 x 0.24) = 0.5833.
  EXPECT_EQ(koItems[2].discrimination, 583);
  EXPECT_EQ(koItems[2].numberRight, 2);
  EXPECT_EQ(koItems[2].itemScore, 2000);

  StatsFixture kj;
  kj.setClass("AAA", kSmall, ScoringMode::KnowledgeAndJudgment);
  const auto kjItems = statistics(discrimination(kj)).items;
  // Scores 3 2.5 2 2.5 0, SS 5.5; right mean 2.75, wrong mean 1 (S4 left out);
  // item variance 0.25: r = 1.75 / sqrt(5.5) x sqrt(5 x 0.25) = 0.8343.
  EXPECT_EQ(kjItems[2].discrimination, 834);
  EXPECT_EQ(kjItems[2].itemVariance, 250);
  EXPECT_EQ(kjItems[2].itemScore, 2500);
  // A judgment r may pass 1 (item 1: 1.066); it is kept, not cut.
  EXPECT_EQ(kjItems[1].discrimination, 1066);
}

TEST(ItemStatistics, ItemEverybodyGetsRightCountsInTheAverage) {
  StatsFixture f;
  // Item 1 right for all, item 2 right for S1, S2.
  f.setClass("AA", {"AA", "AA", "AB", "AB", "A "}, ScoringMode::KnowledgeOnly);
  const StageStatistics s = statistics(discrimination(f));
  const ItemStatistics& all = s.items[1];
  EXPECT_EQ(all.included, 1);
  EXPECT_EQ(all.discrimination, 0);
  EXPECT_EQ(all.itemVariance, 0);
  EXPECT_EQ(all.numberRight, 5);
  // Item 2 is its own score: r = 1; the average over k = 2 is 0.5.
  EXPECT_EQ(s.items[2].discrimination, 1000);
  EXPECT_FLOAT_EQ(s.test.averagePbr, 0.5f);
}

TEST(ItemStatistics, OneItemStage) {
  {
    StatsFixture f;
    f.setClass("AAA", kSmall, ScoringMode::KnowledgeOnly);
    f.run.stageMask = "999000222 100";
    const StageStatistics s = statistics(discrimination(f));
    // The item is the whole score: r = 1 exactly, class A for df 3.
    EXPECT_EQ(s.test.averagePbr, 1.0f);
    EXPECT_EQ(s.items[1].letter, 'A');
    // One item has no reliability, projection or SEM (shown as dashes).
    EXPECT_EQ(s.test.reliability, 0.0f);
    EXPECT_EQ(s.test.reliabilityAt50, 0.0f);
    EXPECT_EQ(s.test.alpha, 0.0f);
    EXPECT_FALSE(s.test.sem.has_value());
    EXPECT_FALSE(s.test.semPercent.has_value());
    EXPECT_FALSE(s.itemSummary.sd.has_value());
  }
  {
    StatsFixture f;
    f.setClass("AAA", kSmall, ScoringMode::KnowledgeAndJudgment);
    f.run.stageMask = "999000222 100";
    EXPECT_EQ(statistics(discrimination(f)).test.reliability, 0.0f);
  }
}

TEST(ItemStatistics, SpearmanBrownProjections) {
  EXPECT_EQ(format(projectedReliability(0.8f, 20, 50.0f), "0.000"), "0.909");
  EXPECT_EQ(format(projectedReliability(0.8f, 20, 100.0f), "0.000"), "0.952");
  EXPECT_FLOAT_EQ(projectedReliability(0.8f, 50, 50.0f), 0.8f);
  // 1 + (f - 1) x best = 0: no projection (a dash), no division by zero.
  EXPECT_EQ(projectedReliability(-1.0f, 25, 50.0f), 0.0f);
}

TEST(ItemStatistics, LettersCellsAndItemsOutsideTheStage) {
  StatsFixture f;
  discrimination(f);
  f.setClass("AAA", kSmall, ScoringMode::KnowledgeOnly);
  f.run.stageMask = "999000222 110";
  const StageStatistics s0 = statistics(f);
  // df 3: .403 .687 .805 .879 .959; item 1 r = .802 (D), item 2 r = .873 (C).
  EXPECT_EQ(f.run.significanceClasses, std::string(10, ' ') + "DC ");
  EXPECT_EQ(s0.items[1].letter, 'D');
  EXPECT_EQ(s0.items[1].percentRight, 80);
  EXPECT_EQ(s0.items[2].letter, 'C');
  EXPECT_EQ(s0.items[2].percentRight, 40);
  const ItemStatistics& outside = s0.items[3];
  EXPECT_EQ(outside.itemNumber, 3);
  EXPECT_EQ(outside.numberRight, 3);  // counted from the marks all the same
  EXPECT_EQ(outside.included, 0);
  EXPECT_EQ(outside.itemScore, 0);
  EXPECT_EQ(s0.items[0].itemNumber, 0);
  EXPECT_EQ(s0.items[3].letter, ' ');
  // The item score summary then numbers lines 1-5 afresh.
  const std::vector<std::string> monitor = {"4: 3 Questions Being Analyzed", "1: 2", "2: 3", "3: 4", "4: 5", "5: 6",
                                            "1:Ranking (All Questions)"};
  EXPECT_EQ(f.ui.monitorHistory, monitor);

  // Stage 1 keeps item 2 only; the stage-0 letters stay as they were.
  f.run.stageMask = "999000222 010";
  const StageStatistics s1 = statistics(f, 1);
  EXPECT_EQ(s1.items[2].letter, 'A');
  EXPECT_EQ(s1.items[1].included, 0);
  EXPECT_EQ(f.run.significanceClasses, std::string(10, ' ') + "DC ");
}

TEST(ItemStatistics, ItemScoreReachesTwoHundredThousandths) {
  StatsFixture f;
  std::vector<std::string> marks;
  // Item 1 right for all 200; item 2: 150 right, 50 blank; item 3: 50 right.
  for (int i = 0; i < 200; ++i) marks.push_back(std::string("A") + (i < 150 ? "A" : " ") + (i < 50 ? "A" : "B"));
  f.setClass("AAA", marks, ScoringMode::KnowledgeAndJudgment);
  const auto items = statistics(discrimination(f)).items;
  EXPECT_EQ(items[1].itemScore, 200000);
  EXPECT_EQ(items[2].itemScore, 175000);
  EXPECT_EQ(items[3].itemScore, 50000);
  // Low score: item score percent + percent right below 75.
  EXPECT_EQ(items[2].lowScore, 0);  // 87.5 + 75
  EXPECT_EQ(items[3].lowScore, 1);  // 25 + 25
}

// TABLE R1 of a 6-item test from its drop table, with each dropped item's
// stage-0 code after its percent.
TEST(TableR1, RowsCarryTheStageZeroCodesAndTheLegendFollows) {
  struct Case {
    const char* page1Rel;
    const char* pages1234;
    const char* lastLegend;
    bool pageFeed;
  };
  for (const Case& c : {Case{"All Items In Order", "All 4", "*       Best estimate of test reliability.", true},
                        Case{"Mastery Items First", "1", "*       Best estimates of test reliability.", false}}) {
    StatsFixture f;
    f.options.page1Rel = c.page1Rel;
    f.options.pages1234 = c.pages1234;
    f.options.discrimLevelCode = 1;
    // The class of the six-stage goldens: r of items 1, 3, 4 = .877 (A), .781 (B), .636 (C).
    f.setClass("ABCDAB", {"DBDBCB", "ABCBCB", "ABCACB", "ABDDB ", "ABCDDB", "ABCDCB", "ABCDBB", "ABADBB"},
               ScoringMode::KnowledgeAndJudgment);
    RunResults results;
    results.title = "QUIZ8.ANS (single version)  9:05:07 AM  12/13/2026";
    results.options = f.options;
    using Kind = DropRow::Kind;
    results.dropTable = {{Kind::FullTest, 0, 0, 0.395f, ""}, {Kind::Drop, 5, 0, 0.474f, ""},
                         {Kind::Drop, 2, 100, 0.569f, ""},   {Kind::Drop, 6, 88, 0.601f, ""},
                         {Kind::Drop, 4, 63, 0.640f, ""},    {Kind::Remaining, 3, 63, 0.0f, ""},
                         {Kind::Remaining, 1, 88, 0.0f, ""}};
    results.stages[0].items = statistics(f).items;
    results.stages[0].itemCount = 6;
    results.criticalR = CriticalRTable::instance().valuesFor(8);
    TextWriter out;
    out.openMemory();
    writeTableR1(results, out);
    std::vector<std::string> expected = {
        "          OPTIMIZED RELIABILITY - " + std::string(f.options.masteryFirst() ? "MASTERY ITEMS FIRST" : "ALL ITEMS IN ORDER"),
        // (66 - 51) / 2 - 6 = 1.5 goes to the even 2: one blank.
        " QUIZ8.ANS (single version)  9:05:07 AM  12/13/2026  [TABLE R1]",
        std::string(65, '-'),
        " TOTAL    DROPPED      TEST        TOTAL    DROPPED      TEST",
        " COUNTS  ITEM  % S  RELIABILITY    COUNTS  ITEM  % S  RELIABILITY",
        std::string(65, '-')};
    // With mastery items first the full test is starred.
    const std::string star = f.options.masteryFirst() ? "*" : " ";
    for (const std::string& row : {"  6   0   -   -        0.395" + star + "       2   4    4  63 C     0.640",
                                   std::string("  5   1    5   0       0.474        1   5    3  63 B       -  "),
                                   // The last row above the mastery percent before one below it.
                                   "  4   2    2 100       0.569" + star + "       0   6    1  88 A       -  ",
                                   std::string("  3   3    6  88       0.601           ")})
      expected.push_back(row);
    expected.push_back(std::string(65, '-'));
    expected.push_back("%       Difficulty as percent right.");
    expected.push_back("S       Discrimination by level of significance");
    expected.push_back("        (A = 1%, B = 5%, C = 10%, D = 20%, E = 50%).");
    expected.push_back("N & -   Negative discrimination.");
    expected.push_back(c.lastLegend);
    if (c.pageFeed) expected.push_back("\f");
    std::string text;
    for (const auto& line : expected) text += line + "\r\n";
    EXPECT_EQ(out.text(), text) << c.page1Rel;
  }
}

}  // namespace
}  // namespace veltrane
