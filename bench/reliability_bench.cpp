// The item-removal ranking on full-size classes: the fast ranker against the
// reference that rescores every student over every column for every trial.
// Mastery items first, so the mastery bands are timed too.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "analysis/reliability_core.h"
#include "core/text.h"

namespace veltrane {
namespace {

// A class of `students` x `items` with a spread of abilities and
// difficulties, a few blanks and about one item in ten answered right by
// nearly everyone.
ReliabilityInput benchClass(int students, int items, ScoringMode mode) {
  std::mt19937 rng(12345u + static_cast<unsigned>(items));
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> ability(static_cast<std::size_t>(students));
  for (auto& a : ability) a = std::normal_distribution<double>(0, 1)(rng);
  std::vector<double> difficulty(static_cast<std::size_t>(items));
  for (auto& d : difficulty) d = unit(rng) < 0.1 ? -4.0 : std::uniform_real_distribution<double>(-1.5, 1.5)(rng);

  ReliabilityInput in;
  in.studentCount = students;
  std::string key;
  for (int t = 0; t < items; ++t) key += static_cast<char>('A' + t % 5);
  in.versionKeys = {"", padRight(std::to_string(students), 4) + "999000111 " + key};
  for (int i = 0; i < students; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "S%08d ", i + 1);
    std::string line = id;
    for (int t = 0; t < items; ++t) {
      const double pRight = 1 / (1 + std::exp(difficulty[static_cast<std::size_t>(t)] - ability[static_cast<std::size_t>(i)]));
      const double u = unit(rng);
      line += u < 0.05 ? ' ' : unit(rng) < pRight ? key[static_cast<std::size_t>(t)] : 'E';
    }
    in.studentLines.push_back(line);
  }
  in.lastColumn = 10 + items;
  in.scoringMode = mode;
  in.stageMask = "999000222 " + std::string(static_cast<std::size_t>(items), '1');
  in.masteryFirst = true;
  in.masteryPercent = 90;
  return in;
}

template <DropResult (*Rank)(const ReliabilityInput&, const ScanObserver&)>
void rankClass(benchmark::State& state) {
  const auto mode = state.range(2) ? ScoringMode::KnowledgeAndJudgment : ScoringMode::KnowledgeOnly;
  const ReliabilityInput in = benchClass(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), mode);
  DropResult result;
  for (auto _ : state) {
    result = Rank(in, {});
    benchmark::DoNotOptimize(result);
  }
  // The work depends on how far the ranking gets before it stalls.
  int drops = 0;
  for (char d : result.dropped) drops += d;
  state.counters["drops"] = drops;
  state.counters["masteryDrops"] = result.masteryDrops;
  state.SetLabel(state.range(2) ? "alpha" : "KR20");
}

void shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"students", "items", "alpha"});
  for (int alpha : {0, 1}) {
    b->Args({200, 200, alpha});
    b->Args({200, 60, alpha});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(rankClass, rankItemsByReliability)->Apply(shapes)->Name("fast");
BENCHMARK_TEMPLATE(rankClass, rankItemsByReliabilityReference)->Apply(shapes)->Name("reference");

}  // namespace
}  // namespace veltrane
