// What --rasch, one DIF column and two cuts add to `veltrane stats` at full
// size (100,000 students x 100 items): the item analysis alone, the same
// with the psychometrics, and the psychometrics alone (one tally of score
// groups, then CML on a 101 x 100 table; the DIF groups looked up in a
// roster for the second). Target: the second within 1.5 x
// the first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/critical_r.h"
#include "analysis/item_analysis.h"
#include "analysis/psychometrics.h"
#include "run/psychometrics_options.h"

namespace veltrane {
namespace {

const ItemAnalysisInput& benchClass() {
  static const ItemAnalysisInput in = [] {
    const int students = 100000, items = 100;
    std::mt19937 rng(2026u);
    std::uniform_real_distribution<double> unit(0, 1);
    ItemAnalysisInput c;
    c.itemCount = items;
    c.scored.assign(static_cast<std::size_t>(items), '1');
    std::string key;
    for (int j = 0; j < items; ++j) key += static_cast<char>('A' + rng() % 5);
    c.versionKeys = {key};
    std::vector<double> difficulty(static_cast<std::size_t>(items));
    for (auto& d : difficulty) d = std::uniform_real_distribution<double>(-1.5, 1.5)(rng);
    std::string marks(static_cast<std::size_t>(items), ' ');
    for (int i = 0; i < students; ++i) {
      const double ability = std::normal_distribution<double>(0, 1)(rng);
      for (int j = 0; j < items; ++j) {
        const double u = unit(rng);
        const double pRight = 1 / (1 + std::exp(difficulty[static_cast<std::size_t>(j)] - ability));
        marks[static_cast<std::size_t>(j)] = u < 0.03                 ? ' '
                                             : u < 0.03 + 0.97 * pRight ? key[static_cast<std::size_t>(j)]
                                                                        : static_cast<char>('A' + rng() % 5);
      }
      c.addStudent(std::to_string(100000000 + i), 0, marks);
    }
    c.criticalR = CriticalRTable::instance().valuesFor(students);
    return c;
  }();
  return in;
}

// The roster a district would give: every student with a gender column, in
// an order of its own (not the answer file's).
const Roster& benchRoster() {
  static const Roster roster = [] {
    Roster r;
    r.columns = {"id", "gender"};
    const ItemAnalysisInput& c = benchClass();
    for (std::size_t i = 0; i < c.ids.size(); ++i) r.rows.push_back(RosterRow{0, {c.ids[i], i % 2 ? "M" : "F"}});
    std::shuffle(r.rows.begin(), r.rows.end(), std::mt19937(7u));
    return r;
  }();
  return roster;
}

PsychometricsRequest request() {
  PsychometricsRequest r;
  r.rasch = true;
  r.cuts = {75, 60};
  DifGroups groups{"gender", "F", "M", {}};
  groups.labels.resize(100000);
  for (std::size_t i = 0; i < groups.labels.size(); ++i) groups.labels[i] = static_cast<int>(i % 2);
  r.dif = std::move(groups);
  return r;
}

void BM_StatsPlain(benchmark::State& state) {
  for (auto _ : state) {
    ItemAnalysis a = analyseItems(benchClass());
    benchmark::DoNotOptimize(a.test.reliability);
  }
}
BENCHMARK(BM_StatsPlain)->Unit(benchmark::kMillisecond);

void BM_StatsWithRaschDifAndCuts(benchmark::State& state) {
  // As `stats --rasch --dif gender --cut 75 --cut 60` does: the groups from
  // the roster, the measures beside the analysis.
  PsychometricsOptions options;
  options.rasch = true;
  options.cuts = {75, 60};
  options.dif = DifRequest{"gender", "", ""};
  const Roster& roster = benchRoster();
  for (auto _ : state) {
    std::string error;
    std::vector<std::string> notes;
    std::optional<Psychometrics> p = computePsychometrics(options, benchClass(), &roster, "roster.csv", error, notes);
    if (!p || !p->dif) state.SkipWithError(error.c_str());
    // Attaching them to the analysis costs nothing and trips a false
    // uninitialised-use warning of GCC 12.
    ItemAnalysis a = analyseItems(benchClass());
    benchmark::DoNotOptimize(a.test.reliability);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_StatsWithRaschDifAndCuts)->Unit(benchmark::kMillisecond);

void BM_PsychometricsAlone(benchmark::State& state) {
  const PsychometricsRequest r = request();
  for (auto _ : state) {
    Psychometrics p = analysePsychometrics(benchClass(), r);
    benchmark::DoNotOptimize(p.kr20);
  }
}
BENCHMARK(BM_PsychometricsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrane
