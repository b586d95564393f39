// Rasch, Mantel-Haenszel DIF, conditional SEM and decision consistency
// against figures computed independently: R's eRm and stats packages
// (tests/data/psychometrics/reference.R wrote the CSV files beside it) and
// small tables worked by hand from the formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/dif.h"
#include "analysis/item_analysis.h"
#include "analysis/psychometrics.h"
#include "analysis/rasch.h"
#include "analysis/score_precision.h"
#include "analysis/score_groups.h"

namespace veltrane {
namespace {

const std::string kDir = std::string(VELTRANE_TEST_DATA) + "/psychometrics/";

struct Responses {
  std::vector<std::string> rows;    // "0110..." per student
  std::vector<std::string> groups;  // the letter after the row, if any
};

Responses readResponses(const std::string& name) {
  Responses r;
  std::ifstream in(kDir + name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto space = line.find(' ');
    r.rows.push_back(line.substr(0, space));
    r.groups.push_back(space == std::string::npos ? "" : line.substr(space + 1));
  }
  return r;
}

ScoreGroups groupsOf(const std::vector<std::string>& rows) {
  ScoreGroups g;
  g.k = static_cast<int>(rows.front().size());
  const auto k = static_cast<std::size_t>(g.k);
  g.n.assign(k + 1, 0);
  g.right.assign((k + 1) * k, 0);
  for (const auto& row : rows) {
    std::size_t r = 0;
    for (char c : row) r += c == '1';
    ++g.n[r];
    for (std::size_t j = 0; j < k; ++j) g.right[r * k + j] += row[j] == '1';
  }
  return g;
}

// A CSV written by R's write.csv: header names to columns of numbers (text
// columns such as item names are dropped).
std::map<std::string, std::vector<double>> readCsv(const std::string& name) {
  std::ifstream in(kDir + name);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  std::stringstream header(line);
  for (std::string cell; std::getline(header, cell, ',');) names.push_back(cell.substr(1, cell.size() - 2));
  std::map<std::string, std::vector<double>> columns;
  while (std::getline(in, line)) {
    std::stringstream row(line);
    std::size_t at = 0;
    for (std::string cell; std::getline(row, cell, ','); ++at)
      if (cell == "NA") columns[names[at]].push_back(std::nan(""));
      else if (cell.front() != '"') columns[names[at]].push_back(std::stod(cell));
  }
  return columns;
}

// eRm's RM / person.parameter / itemfit figures and Warm's estimate solved
// with uniroot, for eRm's data set raschdat1 and our 1500-student class
// (question 33 right for everyone, so excluded).
class RaschReference : public ::testing::TestWithParam<const char*> {};

TEST_P(RaschReference, AgreesWithErm) {
  const std::string stem = GetParam();
  const Responses data = readResponses(stem + ".txt");
  const RaschFit fit = fitRasch(groupsOf(data.rows));
  ASSERT_TRUE(fit.ok()) << fit.problem;

  const auto items = readCsv(stem + "-items.csv");
  std::size_t at = 0;
  for (const RaschItem& item : fit.items) {
    if (item.excluded) continue;
    ASSERT_LT(at, items.at("b").size());
    EXPECT_NEAR(item.b, items.at("b")[at], 0.001) << "item " << at;
    EXPECT_NEAR(item.se, items.at("se")[at], 0.001) << "item " << at;
    EXPECT_NEAR(item.infit, items.at("infit")[at], 0.01) << "item " << at;
    EXPECT_NEAR(item.infitT, items.at("infit_t")[at], 0.01) << "item " << at;
    EXPECT_NEAR(item.outfit, items.at("outfit")[at], 0.01) << "item " << at;
    EXPECT_NEAR(item.outfitT, items.at("outfit_t")[at], 0.01) << "item " << at;
    ++at;
  }
  EXPECT_EQ(at, items.at("b").size());
  const int allRight = static_cast<int>(fit.items.size()) - fit.keptItems;  // the class's excluded item is all right

  const auto persons = readCsv(stem + "-persons.csv");
  for (std::size_t i = 0; i < persons.at("raw").size(); ++i) {
    const auto& score = fit.scores[static_cast<std::size_t>(persons.at("raw")[i]) + static_cast<std::size_t>(allRight)];
    ASSERT_TRUE(score.theta && score.se);
    EXPECT_NEAR(*score.theta, persons.at("theta")[i], 0.01) << "raw " << score.raw;
    EXPECT_NEAR(*score.se, persons.at("se")[i], 0.01) << "raw " << score.raw;
  }
  const auto wle = readCsv(stem + "-wle.csv");
  ASSERT_EQ(wle.at("raw").size(), static_cast<std::size_t>(fit.keptItems) + 1);
  for (std::size_t t = 0; t < wle.at("raw").size(); ++t) {
    const auto& score = fit.scores[t + static_cast<std::size_t>(allRight)];
    EXPECT_NEAR(score.thetaWle, wle.at("theta_wle")[t], 0.01) << "raw " << score.raw;
    EXPECT_NEAR(score.seWle, wle.at("se_wle")[t], 0.01) << "raw " << score.raw;
  }
}

INSTANTIATE_TEST_SUITE_P(Psychometrics, RaschReference, ::testing::Values("raschdat1", "class"));

TEST(PsychometricsRasch, ExcludesExtremeItemsAndStudentsUntilNoneIsLeft) {
  // Students 1 (all right) and 5 (none) go first; then question 1 is right for
  // every student left and goes too, so the others score 1 of 3.
  const RaschFit fit = fitRasch(groupsOf({"1111", "1010", "1100", "1001", "0000"}));
  ASSERT_TRUE(fit.ok()) << fit.problem;
  EXPECT_TRUE(fit.items[0].excluded);
  EXPECT_EQ(fit.keptItems, 3);
  EXPECT_EQ(fit.keptStudents, 3);
  EXPECT_EQ(fit.excludedStudents, 2);
  EXPECT_EQ(fit.firstRaw, 1);
  for (int j = 1; j < 4; ++j) EXPECT_NEAR(fit.items[static_cast<std::size_t>(j)].b, 0.0, 1e-9);  // alike by symmetry
  // Raw 2 is score 1 of the three kept items: at b = 0, 3 P = 1 gives ln(1/2).
  ASSERT_TRUE(fit.scores[2].theta);
  EXPECT_NEAR(*fit.scores[2].theta, std::log(0.5), 1e-9);
  EXPECT_FALSE(fit.scores[1].theta);  // none of the kept items right: WLE only
  EXPECT_TRUE(std::isfinite(fit.scores[1].thetaWle));
}

TEST(PsychometricsRasch, SaysSoWhenNoFiniteEstimateExists) {
  // Whoever got question 3 or 4 right got 1 and 2 right too: the two pairs
  // are infinitely far apart. And a class with one usable question.
  for (const std::vector<std::string>& rows :
       {std::vector<std::string>{"1000", "0100", "1110", "1101"}, std::vector<std::string>{"10", "11", "10"}}) {
    const RaschFit fit = fitRasch(groupsOf(rows));
    EXPECT_FALSE(fit.ok());
    EXPECT_FALSE(fit.problem.empty());
    for (const RaschItem& item : fit.items) {
      EXPECT_TRUE(std::isfinite(item.b) && std::isfinite(item.se) && std::isfinite(item.infitT));
    }
  }
}

// R's mantelhaen.test on each question's 2 x 2 x K table of our class
// (strata: total scores with two students or more), with and without the
// continuity correction; log_se is the half-width of its 95 % interval on
// the log scale over 1.96, the Robins-Breslow-Greenland SE.
TEST(PsychometricsDif, AgreesWithMantelhaenTest) {
  const Responses data = readResponses("class.txt");
  std::vector<std::string> reference, focal;
  for (std::size_t i = 0; i < data.rows.size(); ++i) (data.groups[i] == "R" ? reference : focal).push_back(data.rows[i]);
  // Tallied per group over the same score range as the whole class.
  const ScoreGroups r = groupsOf(reference), f = groupsOf(focal);
  const auto withCorrection = mantelHaenszel(r, f, true);
  const auto without = mantelHaenszel(r, f, false);
  const auto ref = readCsv("class-dif.csv");
  ASSERT_EQ(withCorrection.size(), ref.at("estimate").size());
  for (std::size_t j = 0; j < withCorrection.size(); ++j) {
    const DifItem& d = withCorrection[j];
    if (j == 32) {  // right for everyone: no variance, no odds ratio
      EXPECT_FALSE(d.alpha);
      EXPECT_EQ(d.chi2, 0);
      EXPECT_EQ(d.ets, 'A');
      continue;
    }
    ASSERT_TRUE(d.alpha && d.delta && d.deltaSe) << "item " << j + 1;
    EXPECT_NEAR(*d.alpha, ref.at("estimate")[j], 1e-8) << "item " << j + 1;
    EXPECT_NEAR(d.chi2, ref.at("chi2")[j], 1e-8) << "item " << j + 1;
    EXPECT_NEAR(d.p, ref.at("p")[j], 1e-8) << "item " << j + 1;
    EXPECT_NEAR(without[j].chi2, ref.at("chi2_uncorrected")[j], 1e-8) << "item " << j + 1;
    EXPECT_NEAR(without[j].p, ref.at("p_uncorrected")[j], 1e-8) << "item " << j + 1;
    EXPECT_NEAR(*d.deltaSe / 2.35, ref.at("log_se")[j], 1e-8) << "item " << j + 1;
    EXPECT_NEAR(*d.delta, -2.35 * std::log(ref.at("estimate")[j]), 1e-7);
  }
  // The class was drawn with question 5 harder for the focal group by 0.9
  // logits (about 2.1 on the Delta scale).
  EXPECT_EQ(withCorrection[4].ets, 'C');
  EXPECT_GT(*withCorrection[4].alpha, 1);
}

TEST(PsychometricsDif, EtsClasses) {
  struct Case {
    std::optional<double> delta, se;
    double p;
    char ets;
  };
  const Case cases[] = {
      {-1.6, 0.2, 0.001, 'C'},   // (1.6 - 1) / 0.2 = 3 > 1.645
      {1.6, 0.5, 0.01, 'B'},     // |Delta| >= 1.5 but not surely above 1
      {-1.2, 0.3, 0.2, 'A'},     // not significant
      {0.8, 0.1, 1e-6, 'A'},     // significant but small
      {1.0, 0.3, 0.04, 'B'},
      {std::nullopt, std::nullopt, 0.001, 'C'},  // one group all right in every stratum
  };
  for (const Case& c : cases) EXPECT_EQ(etsClass(c.delta, c.se, c.p), c.ets) << (c.delta ? *c.delta : 0);
}

// Score groups count a question right as the test is scored: after a
// regrade that also accepts B on question 1, the two students who marked B
// there move up one raw score and count as right on question 1.
TEST(PsychometricsScoreGroups, FollowTheRegradedRule) {
  ItemAnalysisInput input;
  input.itemCount = 3;
  input.scored = "111";
  input.versionKeys = {"AAA"};
  input.addStudent("S1", 0, "AAA");
  input.addStudent("S2", 0, "BAA");
  input.addStudent("S3", 0, "BBA");
  input.addStudent("S4", 0, "CBB");
  struct Case {
    bool acceptB;
    std::vector<long> n;      // students per raw score 0..3
    long rightOn1AtRaw2, rightOn1AtRaw3;  // students of raw 2 and 3 right on question 1
  };
  for (const Case& c : {Case{false, {1, 1, 1, 1}, 0, 1}, Case{true, {1, 0, 1, 2}, 1, 2}}) {
    input.rule = ScoringRule(input.versionKeys, 3);
    if (c.acceptB) input.rule.accept(1, 'B');
    const auto tables = tallyScoreGroups(input, {}, 0);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].n, c.n) << c.acceptB;
    EXPECT_EQ(tables[0].rightAt(2, 0), c.rightOn1AtRaw2) << c.acceptB;
    EXPECT_EQ(tables[0].rightAt(3, 0), c.rightOn1AtRaw3) << c.acceptB;
  }
  // A second version is scored by its own key, whose decision moved with it.
  input.versionKeys = {"AAA", "CCC"};
  input.addStudent("S5", 1, "CCA");
  input.rule = ScoringRule(input.versionKeys, 3);
  input.rule.accept(1, 'B');
  const auto tables = tallyScoreGroups(input, {0, 0, 1, 1, 1}, 2);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].n, (std::vector<long>{0, 0, 0, 2}));  // S1, S2
  EXPECT_EQ(tables[1].n, (std::vector<long>{1, 0, 2, 0}));  // S3 (B accepted), S4 (none), S5 (C, C of version 2's key)
  EXPECT_EQ(tables[1].rightAt(2, 2), 1);                    // S3's A on question 3; S5's A is wrong there
  EXPECT_EQ(tables[2].n, (std::vector<long>{0, 0, 0, 0}));
}

// Lord (1957): sqrt(x (k - x) / (k - 1)); Keats (1957): times sqrt((1 - KR20) / (1 - KR21)).
TEST(PsychometricsPrecision, ConditionalSem) {
  EXPECT_DOUBLE_EQ(lordCsem(0, 10), 0);
  EXPECT_NEAR(lordCsem(3, 10), std::sqrt(21.0 / 9), 1e-12);  // 1.527525
  EXPECT_NEAR(lordCsem(5, 10), 5.0 / 3, 1e-12);
  EXPECT_DOUBLE_EQ(lordCsem(10, 10), 0);
  ASSERT_TRUE(keatsFactor(0.8, 0.75));
  EXPECT_NEAR(*keatsFactor(0.8, 0.75), std::sqrt(0.8), 1e-12);
  EXPECT_FALSE(keatsFactor(0.8, 1.0));
  // KR-21 of scores 0, 1, 2 on two items: mean 1, variance 2/3: 2 (1 - 1 / (4/3)) = 0.5.
  EXPECT_NEAR(kr21({1, 1, 1}), 0.5, 1e-12);
}

TEST(PsychometricsPrecision, RawCut) {
  struct Case {
    double percent;
    int k, raw;
  };
  for (const Case& c : {Case{50, 2, 1}, Case{60, 7, 5}, Case{70, 10, 7}, Case{100, 40, 40}, Case{0, 5, 0},
                        Case{33.33, 3, 1}, Case{33.34, 3, 2}})
    EXPECT_EQ(rawCut(c.percent, c.k), c.raw) << c.percent << " of " << c.k;
}

// Subkoviak (1976) by hand: scores 0, 1, 2 on two items, KR-21 0.5, mean 1.
// Kelley: true proportions 0.25, 0.5, 0.75. Cut 50 % (raw 1): pass
// probabilities 1 - (1 - p)^2 = 0.4375, 0.75, 0.9375; agreement
// (0.5078125 + 0.625 + 0.8828125) / 3 = 0.671875; mean pass 0.708333, chance
// 0.586806; kappa 7 / 34. Cut 100 % (raw 2): p^2, the mirror image.
TEST(PsychometricsPrecision, SubkoviakAgreementAndKappa) {
  for (double cut : {50.0, 100.0}) {
    const Consistency c = subkoviak({1, 1, 1}, 0.5, cut);
    EXPECT_EQ(c.cutRaw, cut == 50 ? 1 : 2);
    EXPECT_NEAR(c.agreement, 0.671875, 1e-12);
    ASSERT_TRUE(c.kappa);
    EXPECT_NEAR(*c.kappa, 7.0 / 34, 1e-12);
  }
  const Consistency everyone = subkoviak({1, 1, 1}, 0.5, 0);  // everyone passes: chance agreement 1
  EXPECT_DOUBLE_EQ(everyone.agreement, 1);
  EXPECT_FALSE(everyone.kappa);
}

}  // namespace
}  // namespace veltrane
