#include "analysis/reliability_opt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <random>

#include "analysis/reliability_core.h"
#include "report/table_r1.h"
#include "run/driver.h"
#include "core/program_end.h"
#include "core/text.h"
#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

// A class written as response codes: one string per student, one character
// per item: 'R' right, 'W' wrong, '.' blank. A shorter string leaves the
// last columns missing from the student's line.
struct TestClass {
  int items = 0;
  ScoringMode mode = ScoringMode::KnowledgeOnly;
  std::vector<std::string> codes;
  std::vector<int> versions;  // per student, 1-based; empty: one version
};

int versionCountOf(const TestClass& c) {
  int count = 1;
  for (int v : c.versions) count = std::max(count, v);
  return count;
}

char keyLetter(int version, int item) { return static_cast<char>('A' + (item + 2 * (version - 1)) % 5); }

std::string keyLetters(int version, int items) {
  std::string key;
  for (int t = 0; t < items; ++t) key += keyLetter(version, t);
  return key;
}

// The student's line as intake leaves it (no version letter yet).
std::string answerLine(const TestClass& c, std::size_t student) {
  const int version = c.versions.empty() ? 1 : c.versions[student];
  char id[16];
  std::snprintf(id, sizeof id, "S%08zu ", student + 1);
  std::string line = id;
  const std::string& codes = c.codes[student];
  for (std::size_t t = 0; t < codes.size(); ++t) {
    const char key = keyLetter(version, static_cast<int>(t));
    line += codes[t] == 'R' ? key : codes[t] == 'W' ? (key == 'A' ? 'B' : 'A') : ' ';
  }
  return line;
}

std::string headLine(const char* code) { return std::string(code) + " "; }

ReliabilityInput inputOf(const TestClass& c, bool masteryFirst = false, int masteryPercent = 90) {
  ReliabilityInput in;
  const int versions = versionCountOf(c);
  in.studentCount = static_cast<int>(c.codes.size());
  for (std::size_t i = 0; i < c.codes.size(); ++i)
    in.studentLines.push_back(answerLine(c, i) +
                              (versions > 1 ? std::string(1, static_cast<char>('A' + c.versions[i] - 1)) : ""));
  in.versionKeys.clear();
  in.versionKeys.push_back("");
  for (int v = 1; v <= versions; ++v) {
    const auto students = c.versions.empty() ? c.codes.size()
                                             : static_cast<std::size_t>(std::count(c.versions.begin(), c.versions.end(), v));
    in.versionKeys.push_back(padRight(std::to_string(students), 4) + headLine("999000111") + keyLetters(v, c.items));
  }
  in.versionCount = versions;
  in.lastColumn = 10 + c.items;
  in.scoringMode = c.mode;
  in.stageMask = headLine("999000222") + std::string(static_cast<std::size_t>(c.items), '1');
  in.masteryFirst = masteryFirst;
  in.masteryPercent = masteryPercent;
  return in;
}

// --- Textbook coefficients in double, straight from the item scores ---------

std::vector<std::vector<double>> itemScores(const TestClass& c, const std::vector<int>& items) {
  std::vector<std::vector<double>> x;
  for (const auto& codes : c.codes) {
    std::vector<double> row;
    for (int t : items) {
      const char code = static_cast<std::size_t>(t) < codes.size() ? codes[static_cast<std::size_t>(t)] : '.';
      row.push_back(code == 'R' ? 1.0 : code == '.' && c.mode == ScoringMode::KnowledgeAndJudgment ? 0.5 : 0.0);
    }
    x.push_back(row);
  }
  return x;
}

// KR20 with population variances, alpha with sample variances: both the
// standard coefficient over every student. `skipZeroScores` computes the sum
// of squares the faulty way, to show that a fixture tells them apart.
double textbookReliability(const TestClass& c, const std::vector<int>& items, bool skipZeroScores = false) {
  const auto x = itemScores(c, items);
  const double n = static_cast<double>(x.size());
  const double k = static_cast<double>(items.size());
  std::vector<double> totals;
  for (const auto& row : x) {
    double s = 0;
    for (double v : row) s += v;
    totals.push_back(s);
  }
  double mean = 0;
  for (double s : totals) mean += s / n;
  double ss = 0;
  for (double s : totals)
    if (!skipZeroScores || s != 0) ss += (s - mean) * (s - mean);
  double itemTerms = 0;
  for (std::size_t t = 0; t < items.size(); ++t) {
    double m = 0;
    for (const auto& row : x) m += row[t] / n;
    if (c.mode == ScoringMode::KnowledgeOnly) {
      itemTerms += m * (1 - m);
    } else {
      double v = 0;
      for (const auto& row : x) v += (row[t] - m) * (row[t] - m);
      itemTerms += v / (n - 1);
    }
  }
  const double variance = c.mode == ScoringMode::KnowledgeOnly ? ss / n : ss / (n - 1);
  return k / (k - 1) * (1 - itemTerms / variance);
}

using Ranker = DropResult (*)(const ReliabilityInput&, const ScanObserver&);
const Ranker kRankers[] = {&rankItemsByReliability, &rankItemsByReliabilityReference};

std::vector<int> allItems(int k) {
  std::vector<int> items;
  for (int t = 0; t < k; ++t) items.push_back(t);
  return items;
}

// Two versions, two students with no point at all and one with a blank.
TestClass textbookClass(ScoringMode mode) {
  TestClass c;
  c.items = 6;
  c.mode = mode;
  c.codes = {"RRRRRR", "RRRWR.", "RRW.RW", "RWRRWW", "WRRWWR", "R.WRWW",
             "WWWRRW", "WWWWWW", "RWWWWW", "WWWWWW", "RRRR.R", "WRWRWR"};
  c.versions = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
  return c;
}

class TextbookCoefficient : public ::testing::TestWithParam<ScoringMode> {};

// The full test and the best single removal equal the standard coefficient
// over every student, zero scores included.
TEST_P(TextbookCoefficient, MatchesDoublePrecisionFormula) {
  const TestClass c = textbookClass(GetParam());
  const std::vector<int> items = allItems(c.items);
  ASSERT_GT(std::fabs(textbookReliability(c, items, true) - textbookReliability(c, items)), 0.01)
      << "the fixture must tell the two sums of squares apart";

  for (Ranker rank : kRankers) {
    const DropResult result = rank(inputOf(c), {});
    EXPECT_NEAR(result.values[0], textbookReliability(c, items), 1e-5);

    double best = 0;
    int bestItem = -1;
    for (int t = 0; t < c.items; ++t) {
      std::vector<int> rest;
      for (int u : items)
        if (u != t) rest.push_back(u);
      const double value = textbookReliability(c, rest);
      if (value > best + 1e-9) {
        best = value;
        bestItem = t;
      }
    }
    ASSERT_GE(bestItem, 0);
    EXPECT_EQ(result.rows[1].item, bestItem + 1);
    EXPECT_NEAR(result.values[1], best, 1e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, TextbookCoefficient,
                         ::testing::Values(ScoringMode::KnowledgeOnly, ScoringMode::KnowledgeAndJudgment),
                         [](const auto& info) {
                           return info.param == ScoringMode::KnowledgeOnly ? std::string("Kr20") : std::string("Alpha");
                         });

// --- The fast ranking against the reference ---------------------------------

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

void expectIdentical(const DropResult& fast, const DropResult& reference, const std::string& what) {
  ASSERT_EQ(fast.itemCount, reference.itemCount) << what;
  ASSERT_EQ(fast.rows.size(), reference.rows.size()) << what;
  EXPECT_EQ(fast.masteryDrops, reference.masteryDrops) << what;
  for (std::size_t r = 0; r < fast.rows.size(); ++r) {
    EXPECT_EQ(fast.rows[r].kind, reference.rows[r].kind) << what << " row " << r;
    EXPECT_EQ(fast.rows[r].item, reference.rows[r].item) << what << " row " << r;
    EXPECT_EQ(bits(fast.rows[r].reliability), bits(reference.rows[r].reliability)) << what << " row " << r;
    EXPECT_EQ(fast.rows[r].mask, reference.rows[r].mask) << what << " row " << r;
    EXPECT_EQ(fast.rows[r].percent, reference.rows[r].percent) << what << " row " << r;
    EXPECT_EQ(bits(fast.values[r]), bits(reference.values[r])) << what << " row " << r;
    EXPECT_EQ(fast.dropped[r], reference.dropped[r]) << what << " row " << r;
  }
}

// Every item appears exactly once in rows 1..k, and a drop row's mask keeps
// exactly the items not dropped so far.
void expectConsistentTable(const DropResult& t, const std::string& what) {
  const int k = t.itemCount;
  std::vector<int> seen(static_cast<std::size_t>(k) + 1, 0);
  for (int r = 1; r <= k; ++r) {
    const int item = t.rows[static_cast<std::size_t>(r)].item;
    ASSERT_GE(item, 1) << what << " row " << r;
    ++seen[static_cast<std::size_t>(std::min(item, k))];
    if (t.dropped[static_cast<std::size_t>(r)]) {
      const std::string& mask = t.rows[static_cast<std::size_t>(r)].mask;
      EXPECT_EQ(std::count(mask.begin() + 10, mask.end(), '1'), k - r) << what << " row " << r;
    }
  }
  for (int item = 1; item <= k; ++item) EXPECT_EQ(seen[static_cast<std::size_t>(item)], 1) << what << " item " << item;
}

// Random classes with ties (copied columns), mastery items (all right),
// zero scores, blanks, two versions and short lines.
TestClass randomClass(std::mt19937& rng, ScoringMode mode) {
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  TestClass c;
  c.mode = mode;
  const int n = uniform(2, 45);
  c.items = uniform(2, 22);
  const bool twoVersions = chance(0.3);
  std::vector<double> ability(static_cast<std::size_t>(n));
  for (auto& a : ability) a = std::uniform_real_distribution<double>(-2, 2)(rng);
  std::vector<std::string> columns;
  for (int t = 0; t < c.items; ++t) {
    std::string column;
    if (t > 0 && chance(0.15)) {
      column = columns[static_cast<std::size_t>(uniform(0, t - 1))];
    } else if (chance(0.12)) {
      column = std::string(static_cast<std::size_t>(n), 'R');
      if (chance(0.5)) column[static_cast<std::size_t>(uniform(0, n - 1))] = 'W';
    } else {
      const double difficulty = std::uniform_real_distribution<double>(-1.5, 1.5)(rng);
      for (int i = 0; i < n; ++i) {
        const double pRight = 1 / (1 + std::exp(difficulty - ability[static_cast<std::size_t>(i)]));
        column += chance(0.08) ? '.' : chance(pRight) ? 'R' : 'W';
      }
    }
    columns.push_back(column);
  }
  for (int i = 0; i < n; ++i) {
    std::string codes;
    for (const auto& column : columns) codes += column[static_cast<std::size_t>(i)];
    if (chance(0.05)) codes = std::string(codes.size(), 'W');
    if (!twoVersions && chance(0.1)) codes.resize(static_cast<std::size_t>(uniform(0, c.items - 1)));
    c.codes.push_back(codes);
    if (twoVersions) c.versions.push_back(uniform(1, 2));
  }
  if (twoVersions && std::count(c.versions.begin(), c.versions.end(), 2) > 0) {
    // Version runs are consecutive in the run state.
    std::stable_sort(c.versions.begin(), c.versions.end());
  }
  return c;
}

std::string columnOf(const TestClass& c, int item) {
  std::string column;
  for (const auto& codes : c.codes)
    column += static_cast<std::size_t>(item) < codes.size() ? codes[static_cast<std::size_t>(item)] : '.';
  return column;
}

// Some drop removed an item while a later item with the same answers was
// still in: the two trials tied and the lower item went.
bool decidedByTie(const TestClass& c, const DropResult& t) {
  for (int r = 1; r <= t.itemCount; ++r) {
    if (!t.dropped[static_cast<std::size_t>(r)]) continue;
    const int item = t.rows[static_cast<std::size_t>(r)].item;
    const std::string& before = t.rows[static_cast<std::size_t>(r) - 1].mask;
    for (int later = item + 1; later <= c.items; ++later)
      if (before[static_cast<std::size_t>(later + 9)] == '1' && columnOf(c, later - 1) == columnOf(c, item - 1))
        return true;
  }
  return false;
}

struct EquivalenceCase {
  const char* name;
  ScoringMode mode;
  bool masteryFirst;
};

void PrintTo(const EquivalenceCase& c, std::ostream* os) { *os << c.name; }

class FastEqualsReference : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(FastEqualsReference, OnRandomClasses) {
  const auto& param = GetParam();
  std::mt19937 rng(20261213u + static_cast<unsigned>(param.mode == ScoringMode::KnowledgeAndJudgment) * 7u +
                   static_cast<unsigned>(param.masteryFirst) * 13u);
  int classesWithDrops = 0, classesWithMasteryDrops = 0, classesWithTies = 0;
  for (int round = 0; round < 40; ++round) {
    const TestClass c = randomClass(rng, param.mode);
    const int masteryPercent = std::uniform_int_distribution<int>(60, 100)(rng);
    const ReliabilityInput in = inputOf(c, param.masteryFirst, masteryPercent);
    std::vector<int> fastScans, referenceScans;
    const DropResult fast = rankItemsByReliability(in, [&](int left) { fastScans.push_back(left); });
    const DropResult reference = rankItemsByReliabilityReference(in, [&](int left) { referenceScans.push_back(left); });
    const std::string what = "round " + std::to_string(round);
    expectIdentical(fast, reference, what);
    expectConsistentTable(fast, what);
    EXPECT_EQ(fastScans, referenceScans) << what;
    if (fast.dropped[1]) ++classesWithDrops;
    if (fast.masteryDrops > 0) ++classesWithMasteryDrops;
    if (decidedByTie(c, fast)) ++classesWithTies;
  }
  // The classes exercise what they are meant to.
  EXPECT_GT(classesWithDrops, 20);
  EXPECT_GT(classesWithTies, 0);
  if (param.masteryFirst) {
    EXPECT_GT(classesWithMasteryDrops, 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FastEqualsReference,
                         ::testing::Values(EquivalenceCase{"Kr20", ScoringMode::KnowledgeOnly, false},
                                           EquivalenceCase{"Kr20MasteryFirst", ScoringMode::KnowledgeOnly, true},
                                           EquivalenceCase{"Alpha", ScoringMode::KnowledgeAndJudgment, false},
                                           EquivalenceCase{"AlphaMasteryFirst", ScoringMode::KnowledgeAndJudgment, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Degenerate classes give a full table from both rankers without a fault.
TEST(RankItems, DegenerateClassesGiveFullTables) {
  struct Case {
    const char* name;
    TestClass c;
  };
  const std::vector<Case> cases = {
      {"OneStudent", {3, ScoringMode::KnowledgeAndJudgment, {"RW."}, {}}},
      {"NoStudents", {3, ScoringMode::KnowledgeOnly, {}, {}}},
      {"OneItem", {1, ScoringMode::KnowledgeOnly, {"R", "W", "R"}, {}}},
      {"NoItems", {0, ScoringMode::KnowledgeOnly, {"", ""}, {}}},
      {"EveryoneEqual", {3, ScoringMode::KnowledgeOnly, {"RRW", "RRW"}, {}}},
  };
  for (const auto& [name, c] : cases) {
    for (bool mastery : {false, true}) {
      const DropResult fast = rankItemsByReliability(inputOf(c, mastery, 90));
      expectIdentical(fast, rankItemsByReliabilityReference(inputOf(c, mastery, 90)), name);
      ASSERT_EQ(fast.rows.size(), static_cast<std::size_t>(c.items) + 2) << name;
      EXPECT_EQ(dropRowTexts(fast.rows[0]).reliability, "0.000") << name;
      for (int r = 1; r <= c.items; ++r)
        EXPECT_EQ(dropRowTexts(fast.rows[static_cast<std::size_t>(r)]).reliability, "  -  ") << name;
    }
  }
}

// --- Mastery bands ------------------------------------------------------------

struct RowExpectation {
  const char* item;
  const char* reliability;
  const char* percent;
};

void expectRows(const DropResult& t, const std::vector<RowExpectation>& rows, const std::string& what) {
  ASSERT_GE(t.rows.size(), rows.size()) << what;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const DropRowTexts texts = dropRowTexts(t.rows[r]);
    EXPECT_EQ(texts.item, rows[r].item) << what << " row " << r;
    EXPECT_EQ(texts.reliability, rows[r].reliability) << what << " row " << r;
    EXPECT_EQ(texts.percent, rows[r].percent) << what << " row " << r;
  }
}

// Two items every student of 20 answers right sit in columns 2 and 5, one
// answered right by 95 percent in column 1; item 7 discriminates negatively,
// so that without mastery bands it goes first.
TestClass masteryClass() {
  TestClass c;
  c.items = 7;
  c.codes = {"WRWWRWR", "RRWWRWR", "RRRWRWR", "RRWWRWR", "RRWWRWR", "RRWRRWR", "RRRRRRR",
             "RRRWRWR", "RRRRRRW", "RRRRRRR", "RRRRRWR", "RRRRRRR", "RRRRRWW", "RRRRRRW",
             "RRRRRRW", "RRRRRRW", "RRRRRRW", "RRRRRRW", "RRRRRRW", "RRRRRRW"};
  return c;
}

TEST(MasteryBands, DropTheEasiestBandFirst) {
  const TestClass c = masteryClass();
  for (Ranker rank : kRankers) {
    const DropResult mastery = rank(inputOf(c, true, 90), {});
    expectRows(mastery,
               {{" - ", "0.213", " - "}, {"  2", "0.219", "100"}, {"  5", "0.228", "100"}, {"  1", "0.077", " 95"},
                {"  7", "0.855", " 55"}, {"  3", "0.838", " 75"}, {"  4", "  -  ", " 70"}, {"  6", "  -  ", " 55"}},
               "mastery first");
    EXPECT_EQ(mastery.masteryDrops, 3);
    const DropResult ordinary = rank(inputOf(c, false, 90), {});
    expectRows(ordinary, {{" - ", "0.213", " - "}, {"  7", "0.724", " 55"}, {"  2", "0.755", "100"}}, "all in order");
  }
}

// A band whose trials leave no reliability above 0 drops nothing, takes no
// row and ends: the next bands and the ordinary drops still fill the table.
TEST(MasteryBands, BandWithoutPositiveTrialDropsNothing) {
  struct Case {
    const char* name;
    TestClass c;
    std::vector<RowExpectation> rows;
  };
  const std::vector<Case> cases = {
      // Two 100-percent items: with either removed the rest varies only by item 3.
      {"TwoCandidates",
       {3, ScoringMode::KnowledgeOnly, {"RRR", "RRW", "RRR", "RRW"}, {}},
       {{" - ", "0.000", " - "}, {"  1", "  -  ", "100"}, {"  2", "  -  ", "100"}, {"  3", "  -  ", " 50"}}},
      // One candidate whose removal leaves a negative reliability; the
      // ordinary drops then find positive ones.
      {"OneCandidate",
       {4, ScoringMode::KnowledgeOnly, {"RRWW", "RWWW", "RRWW", "RRWR", "RRWW", "RWWW", "RWRR", "RRWW"}, {}},
       {{" - ", "-0.083", " - "}, {"  2", "0.581", " 63"}, {"  1", "0.774", "100"}, {"  3", "  -  ", " 13"},
        {"  4", "  -  ", " 25"}}},
  };
  for (const auto& [name, c, rows] : cases) {
    for (Ranker rank : kRankers) {
      const DropResult t = rank(inputOf(c, true, 90), {});
      expectRows(t, rows, name);
      EXPECT_EQ(t.masteryDrops, 0) << name;
      expectConsistentTable(t, name);
    }
  }
}

// Identical columns leave identical reliabilities: the lower item goes first.
TEST(RankItems, EqualReliabilitiesDropTheLowerItem) {
  for (ScoringMode mode : {ScoringMode::KnowledgeOnly, ScoringMode::KnowledgeAndJudgment}) {
    const TestClass c{5, mode, {"RRRRR", "RRRRR", "WWWWW", "RRRRR", "WWWWW", "....."}, {}};
    const DropResult t = rankItemsByReliability(inputOf(c));
    ASSERT_TRUE(t.dropped[1] && t.dropped[2] && t.dropped[3]);
    EXPECT_EQ(t.rows[1].item, 1);
    EXPECT_EQ(t.rows[2].item, 2);
    EXPECT_EQ(t.rows[3].item, 3);
    EXPECT_EQ(t.rows[4].item, 4);
    EXPECT_EQ(t.rows[5].item, 5);
  }
}

TEST(RankItems, StudentWithoutVersionKeyIsAnError) {
  TestClass c{3, ScoringMode::KnowledgeOnly, {"RRW", "RWW"}, {1, 2}};
  ReliabilityInput in = inputOf(c);
  in.studentLines[2].back() = 'C';
  EXPECT_THROW(rankItemsByReliability(in), ReliabilityInputError);
  EXPECT_THROW(rankItemsByReliabilityReference(in), ReliabilityInputError);
}

// --- The step: monitor, and TABLE R1 from its drop table -----------------------------

class ReliabilityStep : public ::testing::Test {
protected:
  ReliabilityStep() : appFolder(folder.path()), options(defaultOptionSettings()), ctx{run, options, appFolder, ui} {
    std::filesystem::create_directories(appFolder.results());
    options.optimize = "Reliability";
    options.page1Rel = "All Items In Order";
    options.masteryPercent = 90;
    ctx.clock.fixedTime = "9:05:07 AM";
    ctx.clock.fixedDate = "12/13/2026";
  }

  // Fills the run as intake and key preparation leave it.
  void load(const TestClass& c, const std::string& title) {
    const ReliabilityInput in = inputOf(c);
    const int n = static_cast<int>(c.codes.size());
    run.runTitle = title;
    run.answerLines.assign(1, "");
    for (int i = 0; i < n; ++i) run.answerLines.push_back(answerLine(c, static_cast<std::size_t>(i)));
    run.answerLines.push_back(headLine(c.mode == ScoringMode::KnowledgeOnly ? "999000111" : "999001111") +
                              keyLetters(1, c.items));
    run.answerLines.push_back(headLine("999000222") + std::string(static_cast<std::size_t>(c.items), 'A'));
    run.keyLineIndex = n + 1;
    run.versionKeys = in.versionKeys;
    run.studentLines = in.studentLines;
    run.versionCount = in.versionCount;
    run.keyLine = run.answerLines[static_cast<std::size_t>(n + 1)];
    run.scoringMode = c.mode;
    run.lastColumn = in.lastColumn;
    run.studentCount = n;
    run.stageMask = in.stageMask;
    run.stageItemCount = c.items;
    options.advAnaly = c.mode == ScoringMode::KnowledgeOnly ? "KR20" : "Co a";
  }

  // Ranks the items as the optimisation does, keeping its drop table.
  void optimise() { dropTable = optimiseReliability(ctx); }

  // TABLE R1 from the drop table, every code blank (no critical r is
  // reached), under the title as the driver stamps it.
  std::vector<std::string> reportLines() {
    RunResults results;
    results.title = stampedTitle(run.runTitle, ctx.clock);
    results.options = options;
    results.dropTable = dropTable;
    results.criticalR.fill(2.0);
    results.stages[0].itemCount = run.stageItemCount;
    results.stages[0].items.assign(203, ItemStatistics{});
    TextWriter out;
    out.openMemory();
    writeTableR1(results, out);
    return splitLines(out.text());
  }

  // The row lines: after the six heading lines, up to the closing rule.
  static std::vector<std::string> rowLines(const std::vector<std::string>& lines) {
    auto end = std::find(lines.begin() + 6, lines.end(), std::string(65, '-'));
    return std::vector<std::string>(lines.begin() + 6, end);
  }

  testing::TempFolder folder;
  AppFolder appFolder;
  OptionSettings options;
  ScriptedUi ui;
  AnalysisRun run;
  Context ctx;
  std::vector<DropRow> dropTable;
};

const char* kRule = "-----------------------------------------------------------------";
const char* kHeads1 = " TOTAL    DROPPED      TEST        TOTAL    DROPPED      TEST";
const char* kHeads2 = " COUNTS  ITEM  % S  RELIABILITY    COUNTS  ITEM  % S  RELIABILITY";

TestClass fiveItemClass() {
  return {5, ScoringMode::KnowledgeOnly,
          {"RRRRR", "RRRWR", "RRWRW", "RWRRW", "RRW.W", "WRRWW", "RWWWR", "WW.RW", "W.WWW", "WWWWW"}, {}};
}

// Five items: rows 0..2 on the left, 3..5 on the right; the last two rows
// list the last two items. The title of 49 characters centres at 2.5, which
// goes to the even 2. The table starts the report.
TEST_F(ReliabilityStep, FiveItemTableIsWrittenExactly) {
  load(fiveItemClass(), "FIVE.ANS (single version)");
  optimise();

  const std::vector<std::string> expected = {
      "          OPTIMIZED RELIABILITY - ALL ITEMS IN ORDER",
      " FIVE.ANS (single version)  9:05:07 AM  12/13/2026  [TABLE R1]",
      kRule,
      kHeads1,
      kHeads2,
      kRule,
      "  5   0   -   -        0.625        2   3    2  50       0.696",
      "  4   1    4  40       0.694        1   4    1  60         -  ",
      "  3   2    3  40       0.653        0   5    5  30         -  ",
      kRule,
      "%       Difficulty as percent right.",
      "S       Discrimination by level of significance",
      "        (A = 1%, B = 5%, C = 10%, D = 20%, E = 50%).",
      "N & -   Negative discrimination.",
      "*       Best estimate of test reliability.",
      "\f",
  };
  EXPECT_EQ(reportLines(), expected);
  EXPECT_FALSE(folder.exists("RESULTS/RDXTemp.txt")) << "ranking writes no file";

  ASSERT_EQ(dropTable.size(), 7u);
  EXPECT_EQ(dropTable[0].mask, "999000222 11111");
  EXPECT_EQ(dropTable[1].mask, "999000222 11101");
  EXPECT_EQ(dropTable[3].mask, "999000222 10001");
  EXPECT_EQ(dropTable[6].mask, "999000222 10001");
}

// The monitor shows the whole test once, then every scan with the items its
// trials leave, under the title before its time stamp.
TEST_F(ReliabilityStep, MonitorShowsEveryScan) {
  load(fiveItemClass(), "T");
  optimise();
  EXPECT_EQ(ui.monitorHistory, (std::vector<std::string>{"0:Scanning all  5 items of T", "0:Scan  4 of T",
                                                          "0:Scan  3 of T", "0:Scan  2 of T", "0:Scan  1 of T",
                                                          "0:Scan  0 of T"}));
}

// Four items: the last right half is blank. A line shorter than the key
// counts its missing column as a blank (half a point under alpha).
TEST_F(ReliabilityStep, FourItemTableLeavesLastRightHalfBlank) {
  load({4, ScoringMode::KnowledgeAndJudgment, {"RRRR", "RRWR", "RWRW", "WRR.", "RWW", "W.RW", "WWWR", "...."}, {}},
       "FOUR");
  optimise();
  const std::vector<std::string> expected = {
      "  4   0   -   -        0.064        1   3    2  50         -  ",
      "  3   1    3  56       0.367        0   4    4  56         -  ",
      "  2   2    1  56       0.538           ",
  };
  EXPECT_EQ(rowLines(reportLines()), expected);
}

// A negative full-test reliability keeps its sign and still ends in column
// 25, so the right half of line 0 stands where the completion step reads it
// (item in columns 41-43).
TEST_F(ReliabilityStep, NegativeReliabilityKeepsItsSignAndItsColumns) {
  load({2, ScoringMode::KnowledgeOnly, {"RW", "WR", "RW", "WW"}, {}}, "NEG");
  optimise();
  const std::vector<std::string> expected = {
      "  2   0   -   -       -2.667        0   2    2  25         -  ",
      "  1   1    1  50         -             ",
  };
  EXPECT_EQ(rowLines(reportLines()), expected);
}

// Stars mark the full test and the last mastery drop, and only with
// mastery items first.
TEST_F(ReliabilityStep, StarsOnlyWithMasteryItemsFirst) {
  load(masteryClass(), "M");
  options.page1Rel = "Mastery Items First";
  optimise();
  auto lines = reportLines();
  EXPECT_EQ(lines[0], "          OPTIMIZED RELIABILITY - MASTERY ITEMS FIRST");
  EXPECT_EQ(rowLines(lines), (std::vector<std::string>{
                                 "  7   0   -   -        0.213*       3   4    7  55       0.855",
                                 "  6   1    2 100       0.219        2   5    3  75       0.838",
                                 "  5   2    5 100       0.228        1   6    4  70         -  ",
                                 "  4   3    1  95       0.077*       0   7    6  55         -  ",
                             }));

  load(masteryClass(), "M");
  options.page1Rel = "mastery items first";
  optimise();
  lines = reportLines();
  EXPECT_EQ(lines[0], "          OPTIMIZED RELIABILITY - ALL ITEMS IN ORDER");
  EXPECT_EQ(rowLines(lines), (std::vector<std::string>{
                                 "  7   0   -   -        0.213        3   4    1  95       0.855",
                                 "  6   1    7  55       0.724        2   5    3  75       0.838",
                                 "  5   2    2 100       0.755        1   6    4  70         -  ",
                                 "  4   3    5 100       0.805        0   7    6  55         -  ",
                             }));
}

// Nine items, five of them mastery items: the last mastery drop (row 5, at
// exactly the mastery percent) stands in the right half and gets its star
// there. Within the 95-percent band item 4 goes before item 3.
TEST_F(ReliabilityStep, RightHalfStarsTheLastMasteryDrop) {
  load({9,
        ScoringMode::KnowledgeOnly,
        {"RRRRWWWWW", "RRRRRWWWW", "RRRRRWWWW", "RRRRRRWWW", "RRRRRWWWW", "RRWRRRWWW", "RRRRRRRWW",
         "RRRRWWWWW", "RRRRRRWWR", "RRRRRRRWW", "RRRRRRRWR", "RRRRRRWRW", "RRRWRRWWR", "RRRRRRRRW",
         "RRRRRRRRR", "RRRRRRRWR", "RRRRRRRRR", "RRRRRRRRR", "RRRRRRRRR", "RRRRRRRRR"},
        {}},
       "NINE");
  options.page1Rel = "Mastery Items First";
  optimise();
  EXPECT_EQ(rowLines(reportLines()), (std::vector<std::string>{
                                         "  9   0   -   -        0.703*       4   5    5  90       0.792*",
                                         "  8   1    1 100       0.714        3   6    8  35       0.771",
                                         "  7   2    2 100       0.729        2   7    9  45       0.727",
                                         "  6   3    4  95       0.764        1   8    6  75         -  ",
                                         "  5   4    3  95       0.794        0   9    7  50         -  ",
                                     }));
}

}  // namespace
}  // namespace veltrane
