// The item analysis: a class worked by hand, random classes against a plain
// second computation in double precision, each flag on a small class, the
// Feldt interval against printed F tables, grades and stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "analysis/critical_r.h"
#include "analysis/item_analysis.h"

namespace veltrane {
namespace {

struct Student {
  std::string id;
  int version;
  std::string marks;
};

ItemAnalysisInput makeInput(const std::vector<std::string>& keys, const std::vector<Student>& students,
                            ScoringMode mode = ScoringMode::KnowledgeOnly, std::string scored = "") {
  ItemAnalysisInput in;
  in.scoringMode = mode;
  in.itemCount = static_cast<int>(keys.front().size());
  in.scored = scored.empty() ? std::string(keys.front().size(), '1') : scored;
  in.versionKeys = keys;
  for (const auto& s : students) in.addStudent(s.id, s.version, s.marks);
  in.criticalR = CriticalRTable::instance().valuesFor(static_cast<int>(students.size()));
  return in;
}

const OptionResult& option(const ItemResult& item, const std::string& name) {
  for (const auto& o : item.options)
    if (o.option == name) return o;
  throw std::runtime_error("no option " + name);
}

// Totals 3, 2, 2, 1, 0; worked with a calculator:
// SS = 5.2, sum pq = 0.72, KR20 = 1.5 (1 - 0.72 / 1.04) = 6/13;
// without item 2 the totals are 2 1 2 0 0: SS/N = 0.8, KR20 = 2 (1 - 0.48/0.8) = 0.8.
TEST(ItemAnalysis, HandWorkedClass) {
  const ItemAnalysis a = analyseItems(makeInput({"ABC"}, {{"S1", 0, "ABC"},
                                                          {"S2", 0, "ABD"},
                                                          {"S3", 0, "ACC"},
                                                          {"S4", 0, "BB "},
                                                          {"S5", 0, "CDA"}}));
  EXPECT_EQ(a.test.n, 5);
  EXPECT_EQ(a.test.k, 3);
  EXPECT_EQ(a.test.optionCount, 4);
  EXPECT_DOUBLE_EQ(a.test.mean, 1.6);
  EXPECT_NEAR(a.test.sd, std::sqrt(1.3), 1e-12);
  EXPECT_NEAR(a.test.reliability, 6.0 / 13.0, 1e-12);
  EXPECT_NEAR(a.test.sem, std::sqrt(1 - 6.0 / 13.0) * std::sqrt(1.04), 1e-12);

  ASSERT_EQ(a.items.size(), 3u);
  // item: p, r_it = (M_right - M_wrong) sqrt(N pq) / sqrt(SS), r_ir, KR20 without it.
  struct Row {
    double p, rIt, rIr, ifDeleted, omit;
  };
  const Row rows[] = {{0.6, (7.0 / 3 - 0.5) * std::sqrt(1.2) / std::sqrt(5.2), 0.6454972243679028, -0.4, 0},
                      {0.6, 1.0 * std::sqrt(1.2) / std::sqrt(5.2), 0.0, 0.8, 0},
                      {0.4, 1.5 * std::sqrt(1.2) / std::sqrt(5.2), 0.3273268353539885, 2.0 / 7.0, 0.2}};
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j + 1);
    const ItemResult& it = a.items[static_cast<std::size_t>(j)];
    EXPECT_EQ(it.item, j + 1);
    EXPECT_EQ(it.n, 5);
    EXPECT_DOUBLE_EQ(it.p, rows[j].p);
    EXPECT_NEAR(it.rIt, rows[j].rIt, 1e-12);
    EXPECT_NEAR(it.rIr, rows[j].rIr, 1e-12);
    EXPECT_NEAR(it.alphaIfDeleted, rows[j].ifDeleted, 1e-12);
    EXPECT_DOUBLE_EQ(it.omit, rows[j].omit);
  }
  EXPECT_EQ(a.items[0].key, "A");

  // Upper group S1 S2, lower group S4 S5 (ceil(0.27 x 5) = 2); one student per quintile.
  const ItemResult& first = a.items[0];
  ASSERT_EQ(first.options.size(), 5u);  // A B C D omit
  const OptionResult& keyA = option(first, "A");
  EXPECT_TRUE(keyA.isKey);
  EXPECT_EQ(keyA.count, 3);
  EXPECT_DOUBLE_EQ(keyA.pUpper, 1.0);
  EXPECT_DOUBLE_EQ(keyA.pLower, 0.0);
  EXPECT_NEAR(keyA.rPb, first.rIt, 1e-12);  // knowledge only: choosing the key is the item score
  EXPECT_EQ(keyA.groups, (std::array<double, 5>{0, 0, 1, 1, 1}));
  EXPECT_EQ(option(first, "B").groups, (std::array<double, 5>{0, 1, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(option(first, "C").pLower, 0.5);
  EXPECT_EQ(option(first, "D").count, 0);
  EXPECT_EQ(option(a.items[2], "omit").count, 1);
  EXPECT_DOUBLE_EQ(option(a.items[2], "omit").p, 0.2);

  EXPECT_EQ(a.students[3].id, "S4");
  EXPECT_EQ(a.students[3].answered, 2);
  EXPECT_FLOAT_EQ(a.students[0].raw, 3.0f);
  EXPECT_EQ(a.scoreHistogram, (std::vector<int>{1, 1, 2, 1}));
}

// Ties keep answer-file order: with equal totals the first students form the upper group.
TEST(ItemAnalysis, TiesKeepFileOrderInGroups) {
  std::vector<Student> students;
  for (int i = 0; i < 10; ++i) students.push_back({"T" + std::to_string(i), 0, i < 5 ? "AB" : "BA"});
  const ItemAnalysis a = analyseItems(makeInput({"AA"}, students));
  // Everyone scores 1; upper = first 3 (all chose A on item 1), lower = last 3 (all B);
  // quintiles of two: the fifth and sixth students share group 3.
  EXPECT_DOUBLE_EQ(option(a.items[0], "A").pUpper, 1.0);
  EXPECT_DOUBLE_EQ(option(a.items[0], "A").pLower, 0.0);
  EXPECT_EQ(option(a.items[0], "A").groups, (std::array<double, 5>{0, 0, 0.5, 1, 1}));
}

// Several marks (Z) are a category of their own, like a blank: the options
// run from A to the widest letter keyed or marked, Z aside, and at most to J;
// a letter beyond J is "other". Chance is one in the options, not one in 26.
TEST(ItemAnalysis, SeveralMarksAreNoOption) {
  const ItemAnalysis a = analyseItems(
      makeInput({"AB"}, {{"S1", 0, "AB"}, {"S2", 0, "ZB"}, {"S3", 0, "ZD"}, {"S4", 0, "CY"}, {"S5", 0, "D "}}));
  EXPECT_EQ(a.test.optionCount, 4);
  std::vector<std::string> names;
  for (const auto& o : a.items[0].options) names.push_back(o.option);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "omit", "several marks"}));
  EXPECT_EQ(option(a.items[0], "several marks").count, 2);
  EXPECT_FALSE(option(a.items[0], "several marks").isKey);
  EXPECT_TRUE(a.items[0].flags & kTooHard);  // p 0.2 below 1/4
  EXPECT_EQ(option(a.items[1], "other").count, 1);         // Y
  EXPECT_EQ(option(a.items[1], "omit").count, 1);

  const ItemAnalysis ten = analyseItems(makeInput({"AJ"}, {{"S1", 0, "AJ"}, {"S2", 0, "KZ"}, {"S3", 0, "BA"}}));
  EXPECT_EQ(ten.test.optionCount, 10);
  EXPECT_EQ(ten.items[0].options.size(), 12u);  // A-J, omit, other (K)
  EXPECT_EQ(option(ten.items[0], "other").count, 1);
  EXPECT_EQ(option(ten.items[1], "several marks").count, 1);
}

// ---- A second computation, plain and slow: every statistic from its definition.

struct Naive {
  std::vector<std::vector<double>> x;  // x[i][j], scored items only
  std::vector<std::vector<char>> mark, key;
  std::vector<double> total;
  int n = 0, k = 0;
  bool judgment = false;
};

double pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n, mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

double reliability(const Naive& c, const std::vector<int>& items) {
  std::vector<double> t(static_cast<std::size_t>(c.n), 0.0);
  double itemSpread = 0;
  for (int j : items) {
    double mean = 0;
    for (int i = 0; i < c.n; ++i) mean += c.x[i][j] / c.n;
    double ss = 0;
    int right = 0;
    for (int i = 0; i < c.n; ++i) {
      ss += (c.x[i][j] - mean) * (c.x[i][j] - mean);
      t[i] += c.x[i][j];
      right += c.x[i][j] == 1.0;
    }
    const double p = static_cast<double>(right) / c.n;
    itemSpread += c.judgment ? ss / (c.n - 1) : p * (1 - p);
  }
  const double mean = std::accumulate(t.begin(), t.end(), 0.0) / c.n;
  double ss = 0;
  for (double v : t) ss += (v - mean) * (v - mean);
  const int kk = static_cast<int>(items.size());
  if (kk < 2 || ss <= 0) return 0;
  return static_cast<double>(kk) / (kk - 1) * (1 - itemSpread / (c.judgment ? ss / (c.n - 1) : ss / c.n));
}

// The report's PBR of item j against the scores `t`: right and wrong group
// means, blanks wrong (knowledge only) or in neither group (judgment).
double reportPbr(const Naive& c, int j, const std::vector<double>& t) {
  double sumR = 0, sumW = 0, mean = 0, ss = 0, xm = 0, xss = 0;
  int right = 0, wrong = 0;
  for (int i = 0; i < c.n; ++i) {
    mean += t[i] / c.n;
    xm += c.x[i][j] / c.n;
    const bool blank = c.mark[i][j] == ' ';
    if (c.x[i][j] == 1.0) {
      sumR += t[i];
      ++right;
    } else if (!blank || !c.judgment) {
      sumW += t[i];
      ++wrong;
    }
  }
  for (int i = 0; i < c.n; ++i) {
    ss += (t[i] - mean) * (t[i] - mean);
    xss += (c.x[i][j] - xm) * (c.x[i][j] - xm);
  }
  const double p = static_cast<double>(right) / c.n;
  const double v = c.judgment ? xss / (c.n - 1) : p * (1 - p);
  if (!right || !wrong || p * (1 - p) <= 0 || ss <= 0 || v <= 0) return 0;
  return (sumR / right - sumW / wrong) / std::sqrt(ss) * std::sqrt(c.n * v);
}

struct RandomCase {
  const char* name;
  unsigned seed;
  int students, items, versions;
  ScoringMode mode;
};

class ItemAnalysisRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(ItemAnalysisRandom, AgreesWithPlainComputation) {
  const RandomCase rc = GetParam();
  std::mt19937 rng(rc.seed);
  std::vector<std::string> keys;
  for (int v = 0; v < rc.versions; ++v) {
    std::string key;
    for (int j = 0; j < rc.items; ++j) key += static_cast<char>('A' + rng() % 5);
    keys.push_back(key);
  }
  std::string scored(static_cast<std::size_t>(rc.items), '1');
  scored[1] = '0';  // one unscored column
  std::vector<Student> students;
  for (int i = 0; i < rc.students; ++i) {
    const int v = static_cast<int>(rng() % static_cast<unsigned>(rc.versions));
    const double ability = (rng() % 100) / 100.0;
    std::string marks;
    for (int j = 0; j < rc.items; ++j) {
      const unsigned roll = rng() % 100;
      if (roll < 8) marks += ' ';
      else if (roll < 9) marks += 'c';  // a lower-case mark: wrong, option "other"
      else if (roll < 10) marks += 'Z';  // several marks: wrong, a category of its own
      else if (roll < 10 + ability * 80) marks += keys[static_cast<std::size_t>(v)][static_cast<std::size_t>(j)];
      else marks += static_cast<char>('A' + rng() % 5);
    }
    students.push_back({"R" + std::to_string(i), v, marks});
  }
  ItemAnalysisInput in = makeInput(keys, students, rc.mode, scored);
  in.masteryPercent = 80;
  const ItemAnalysis a = analyseItems(in);

  Naive c;
  c.n = rc.students;
  c.judgment = rc.mode == ScoringMode::KnowledgeAndJudgment;
  std::vector<int> cols;
  for (int j = 0; j < rc.items; ++j)
    if (scored[static_cast<std::size_t>(j)] == '1') cols.push_back(j);
  c.k = static_cast<int>(cols.size());
  c.total.assign(static_cast<std::size_t>(c.n), 0);
  for (int i = 0; i < c.n; ++i) {
    std::vector<double> row;
    std::vector<char> m, kk;
    for (int j : cols) {
      const char mark = students[i].marks[static_cast<std::size_t>(j)];
      const char key = keys[static_cast<std::size_t>(students[i].version)][static_cast<std::size_t>(j)];
      row.push_back(mark == key ? 1.0 : mark == ' ' && c.judgment ? 0.5 : 0.0);
      m.push_back(mark);
      kk.push_back(key);
      c.total[i] += row.back();
    }
    c.x.push_back(row);
    c.mark.push_back(m);
    c.key.push_back(kk);
  }
  std::vector<int> all(static_cast<std::size_t>(c.k));
  std::iota(all.begin(), all.end(), 0);
  EXPECT_NEAR(a.test.reliability, reliability(c, all), 1e-9);
  const double mean = std::accumulate(c.total.begin(), c.total.end(), 0.0) / c.n;
  double ss = 0;
  for (double t : c.total) ss += (t - mean) * (t - mean);
  EXPECT_NEAR(a.test.mean, mean, 1e-9);
  EXPECT_NEAR(a.test.sd, std::sqrt(ss / (c.n - 1)), 1e-9);

  // Groups by an explicit stable sort.
  std::vector<int> order(static_cast<std::size_t>(c.n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return c.total[p] > c.total[q]; });
  const int g = static_cast<int>(std::ceil(0.27 * c.n));

  ASSERT_EQ(a.items.size(), cols.size());
  for (int j = 0; j < c.k; ++j) {
    SCOPED_TRACE("item " + std::to_string(cols[j] + 1));
    const ItemResult& it = a.items[static_cast<std::size_t>(j)];
    std::vector<double> x, rest;
    for (int i = 0; i < c.n; ++i) {
      x.push_back(c.x[i][j]);
      rest.push_back(c.total[i] - c.x[i][j]);
    }
    EXPECT_NEAR(it.rIt, reportPbr(c, j, c.total), 1e-9);
    EXPECT_NEAR(it.rIr, reportPbr(c, j, rest), 1e-9);
    if (!c.judgment) {
      EXPECT_NEAR(it.rIt, pearson(x, c.total), 1e-9);  // the PBR is Pearson's r here
    }
    std::vector<int> without;
    for (int q = 0; q < c.k; ++q)
      if (q != j) without.push_back(q);
    EXPECT_NEAR(it.alphaIfDeleted, reliability(c, without), 1e-9);

    for (const OptionResult& o : it.options) {
      SCOPED_TRACE(o.option);
      auto chose = [&](int i) {
        const char m = c.mark[i][j];
        if (o.option == "omit") return m == ' ';
        if (o.option == "several marks") return m == 'Z';
        if (o.option == "other") return m != ' ' && m != 'Z' && (m < 'A' || m >= 'A' + a.test.optionCount);
        return m == o.option[0];
      };
      std::vector<double> indicator;
      int count = 0, upper = 0, lower = 0;
      for (int i = 0; i < c.n; ++i) {
        indicator.push_back(chose(i) ? 1 : 0);
        count += chose(i);
      }
      for (int r = 0; r < g; ++r) {
        upper += chose(order[r]);
        lower += chose(order[c.n - 1 - r]);
      }
      EXPECT_EQ(o.count, count);
      EXPECT_NEAR(o.pUpper, static_cast<double>(upper) / g, 1e-12);
      EXPECT_NEAR(o.pLower, static_cast<double>(lower) / g, 1e-12);
      EXPECT_NEAR(o.rPb, pearson(indicator, c.total), 1e-9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, ItemAnalysisRandom,
                         ::testing::Values(RandomCase{"KnowledgeOnly", 1, 57, 12, 1, ScoringMode::KnowledgeOnly},
                                           RandomCase{"Judgment", 2, 61, 9, 1, ScoringMode::KnowledgeAndJudgment},
                                           RandomCase{"TwoVersionsKnowledgeOnly", 3, 240, 15, 2,
                                                      ScoringMode::KnowledgeOnly},
                                           RandomCase{"TwoVersionsJudgment", 4, 33, 7, 2,
                                                      ScoringMode::KnowledgeAndJudgment}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Flags, each on a small class (item 1 is the one examined).

struct FlagCase {
  const char* name;
  std::string key;
  std::vector<std::string> marks;  // students in file order
  int mastery;
  std::string flags;
  std::string words;  // as the results view and the HTML report say them
};

class ItemFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ItemFlags, ItemOneCarriesExactlyTheseFlags) {
  const FlagCase& fc = GetParam();
  std::vector<Student> students;
  for (std::size_t i = 0; i < fc.marks.size(); ++i) students.push_back({"F" + std::to_string(i), 0, fc.marks[i]});
  ItemAnalysisInput in = makeInput({fc.key}, students);
  in.masteryPercent = fc.mastery;
  const ItemAnalysis a = analyseItems(in);
  EXPECT_EQ(flagText(a.items[0].flags), fc.flags);
  EXPECT_EQ(flagWords(a.items[0]), fc.words);
}

// Items 2-5 rank the class: the first student is best. Options A-D on every item.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemFlags,
    ::testing::Values(
        // A good item: right in the top half, varied wrong answers below.
        FlagCase{"None", "AAAAD", {"AAAAD", "AAAAB", "AAABC", "BAACC", "CABCC", "DBBCC"}, 90, "", ""},
        // The top students chose C, not the key A; the key's choosers sit in the middle.
        FlagCase{"KeyBeaten", "AAAAD", {"CAAAD", "CAAAB", "AAABC", "AAACC", "BABCC", "DBBCC"}, 90,
                 "key_beaten;weak", "a wrong option drew stronger students; hardly tells stronger from weaker students"},
        // Only the weakest are right: negative r, and the top chose B.
        FlagCase{"Negative", "AAAAD", {"BAAAD", "BAAAB", "CAABC", "DAACC", "AABCC", "ABBCC"}, 90,
                 "key_beaten;negative;weak",
                 "a wrong option drew stronger students; weaker students did better on it; hardly tells stronger "
                 "from weaker students"},
        FlagCase{"NoVarianceAllRight", "AAAAD", {"AAAAD", "AAAAB", "AAABC", "AAACC", "AABCC", "ABBCD"}, 90,
                 "no_variance;too_easy;weak", "everyone right"},
        FlagCase{"NoVarianceNoneRight", "AAAAD", {"BAAAD", "CAAAB", "DAABC", "BAACC", "CABCC", "DBBCD"}, 90,
                 "key_beaten;no_variance;too_hard;weak",
                 "a wrong option drew stronger students; no one right"},
        // 5 of 6 right: p 0.833 reaches a mastery of 80 but not 90.
        FlagCase{"TooEasy", "AAAAD", {"AAAAD", "AAAAB", "AAABC", "AAACC", "AABCC", "BBBCD"}, 80, "too_easy",
                 "very easy (at or above the mastery level)"},
        FlagCase{"NotTooEasyBelowMastery", "AAAAD", {"AAAAD", "AAAAB", "AAABC", "AAACC", "AABCC", "BBBCD"}, 90, "", ""},
        // 1 of 6 right, the best student: p 0.167 < 1/4.
        FlagCase{"TooHard", "AAAAD", {"AAAAD", "BAAAB", "CAABC", "DAACC", "BABCC", "CBBCD"}, 90, "too_hard", "harder than guessing"},
        // Right at the top, the middle and the bottom: the rest scores of right and
        // wrong choosers have the same mean, so r_ir is 0 while r_it is positive.
        FlagCase{"Weak", "AAAAD", {"AAAAD", "BAAAB", "AAABC", "CAACC", "DABCC", "ABBCC"}, 90, "weak",
                 "hardly tells stronger from weaker students"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The Feldt interval against printed F tables:
// F(0.975; 10, 20) = 2.7737, F(0.025; 10, 20) = 1 / F(0.975; 20, 10) = 1 / 3.4185.
TEST(ItemAnalysis, FeldtIntervalMatchesFTables) {
  std::vector<Student> students;
  const char* rows[] = {"AAA", "AAB", "ABA", "BAA", "ABB", "BAB", "BBA", "BBB", "AAA", "ABA", "BBB"};
  for (int i = 0; i < 11; ++i) students.push_back({"C" + std::to_string(i), 0, rows[i]});
  const ItemAnalysis a = analyseItems(makeInput({"AAA"}, students));
  const double r = a.test.reliability;
  ASSERT_TRUE(a.test.ciLower && a.test.ciUpper);
  EXPECT_NEAR(*a.test.ciLower, 1 - (1 - r) * 2.7737, 1e-3);
  EXPECT_NEAR(*a.test.ciUpper, 1 - (1 - r) / 3.4185, 1e-3);
  EXPECT_LT(*a.test.ciLower, r);
  EXPECT_GT(*a.test.ciUpper, r);
}

TEST(ItemAnalysis, DegenerateClasses) {
  // One student: no interval, no spread, r 0; one scored item: reliability 0.
  const ItemAnalysis one = analyseItems(makeInput({"AB"}, {{"X", 0, "AB"}}));
  EXPECT_FALSE(one.test.ciLower);
  EXPECT_EQ(one.test.sd, 0);
  EXPECT_EQ(one.items[0].rIt, 0);
  const ItemAnalysis single = analyseItems(makeInput({"AB"}, {{"X", 0, "AB"}, {"Y", 0, "BB"}}, ScoringMode::KnowledgeOnly, "10"));
  EXPECT_EQ(single.test.k, 1);
  EXPECT_EQ(single.test.reliability, 0);
  EXPECT_FALSE(single.test.ciLower);
  EXPECT_EQ(single.items[0].alphaIfDeleted, 0);
  // Items 2 and 3 right for everyone: item 1's rest has no spread.
  const ItemAnalysis flatRest =
      analyseItems(makeInput({"AAA"}, {{"X", 0, "AAA"}, {"Y", 0, "BAA"}, {"Z", 0, "AAA"}, {"W", 0, "CAA"}}));
  EXPECT_GT(flatRest.items[0].rIt, 0.99);
  EXPECT_EQ(flatRest.items[0].rIr, 0);
  EXPECT_EQ(flatRest.items[0].alphaIfDeleted, 0);
  const ItemAnalysis none = analyseItems(makeInput({"AB"}, {}));
  EXPECT_EQ(none.test.n, 0);
  EXPECT_TRUE(none.students.empty());
}

// Grades follow the report: percent rounded half up against a cut-off, truncated against an exact one.
TEST(ItemAnalysis, GradesAndStagePercents) {
  // 8 items; raw scores 8, 7, 6, 5 (100, 87.5, 75, 62.5 percent).
  ItemAnalysisInput in = makeInput({"AAAAAAAA"}, {{"G1", 0, "AAAAAAAA"},
                                                  {"G2", 0, "AAAAAAAB"},
                                                  {"G3", 0, "AAAAAABB"},
                                                  {"G4", 0, "AAAAABBB"}});
  GradeKey key;
  ASSERT_FALSE(parseGradeKey(",88,75,63.0,0", key));
  in.gradeKey = key;
  in.stageMasks = {std::string("11110000"), std::string("00001111"), std::nullopt, std::nullopt, std::nullopt};
  const ItemAnalysis a = analyseItems(in);
  std::vector<std::string> grades;
  for (const auto& s : a.students) grades.push_back(a.gradeNames[s.grade]);
  // 87.5 rounds to 88: A; 62.5 truncated is 62 < 63: below the exact C*, so D.
  EXPECT_EQ(grades, (std::vector<std::string>{"A", "A", "B", "D"}));
  ASSERT_EQ(a.stages.size(), 6u);
  EXPECT_EQ(a.stages[1].items, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(a.stages[3].empty);
  EXPECT_FLOAT_EQ(a.students[3].stagePercent[0], 100.0f);
  EXPECT_FLOAT_EQ(a.students[3].stagePercent[1], 25.0f);
  EXPECT_TRUE(std::isnan(a.students[3].stagePercent[2]));
  EXPECT_DOUBLE_EQ(a.stages[2].mean, (4 + 3 + 2 + 1) / 4.0);
}

}  // namespace
}  // namespace veltrane
