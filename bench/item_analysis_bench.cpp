// The item analysis at full size: 100,000 students x 100 items, five
// options and a few blanks, both scoring modes; and the CSV and JSON
// writers on the result.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "analysis/critical_r.h"
#include "analysis/item_analysis.h"
#include "report/exports.h"
#include "run/stats_input.h"

namespace veltrane {
namespace {

// The fixed seed makes every call with the same arguments build the same class. Each student's
// ability is drawn from normal(0, 1), each item's difficulty from uniform(-1.5, 1.5), and the
// chance of answering right follows a logistic curve.
ItemAnalysisInput benchClass(int students, int items, ScoringMode mode) {
  std::mt19937 rng(2026u);
  std::uniform_real_distribution<double> unit(0, 1);
  ItemAnalysisInput in;
  in.scoringMode = mode;
  in.itemCount = items;
  in.scored.assign(static_cast<std::size_t>(items), '1');
  std::string key;
  // Each key letter is one of A to E, matching the five options.
  for (int j = 0; j < items; ++j) key += static_cast<char>('A' + rng() % 5);
  in.versionKeys = {key};
  std::vector<double> difficulty(static_cast<std::size_t>(items));
  for (auto& d : difficulty) d = std::uniform_real_distribution<double>(-1.5, 1.5)(rng);
  in.ids.reserve(static_cast<std::size_t>(students));
  in.answers.reserve(static_cast<std::size_t>(students) * static_cast<std::size_t>(items));
  std::string marks(static_cast<std::size_t>(items), ' ');
  for (int i = 0; i < students; ++i) {
    const double ability = std::normal_distribution<double>(0, 1)(rng);
    for (int j = 0; j < items; ++j) {
      const double u = unit(rng);
      // For example, ability 0.5 and difficulty -0.5 give 1 / (1 + e^-1) ≈ 0.731.
      const double pRight = 1 / (1 + std::exp(difficulty[static_cast<std::size_t>(j)] - ability));
      // When u < 0.03 the mark is a blank (3 %). Otherwise the answer is right when u < 0.03 +
      // 0.97 * pRight; with pRight 0.731 that means u < 0.739. Any other mark is a random letter,
      // which can still hit the key.
      marks[static_cast<std::size_t>(j)] =
          u < 0.03 ? ' ' : u < 0.03 + 0.97 * pRight ? key[static_cast<std::size_t>(j)] : static_cast<char>('A' + rng() % 5);
    }
    in.addStudent(std::to_string(100000000 + i), 0, marks);
  }
  // The critical r values are looked up for this class's student count.
  in.criticalR = CriticalRTable::instance().valuesFor(students);
  return in;
}

void BM_AnalyseItems(benchmark::State& state) {
  // A nonzero third argument selects KnowledgeAndJudgment.
  const auto mode = state.range(2) ? ScoringMode::KnowledgeAndJudgment : ScoringMode::KnowledgeOnly;
  const ItemAnalysisInput in = benchClass(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), mode);
  for (auto _ : state) {
    ItemAnalysis a = analyseItems(in);
    benchmark::DoNotOptimize(a.test.reliability);
  }
  // Each iteration counts students × items marks, for example 100,000 × 100 = 10,000,000.
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
// Both scoring modes run at full size, and knowledge-only also runs with 1,000 students for
// comparison.
BENCHMARK(BM_AnalyseItems)->Args({100000, 100, 0})->Args({100000, 100, 1})->Args({1000, 100, 0})
    ->Unit(benchmark::kMillisecond);

void BM_WriteCsvAndJson(benchmark::State& state) {
  // The analysis is made once, outside the timing, so only the four writers are measured.
  const ItemAnalysis a = analyseItems(benchClass(100000, 100, ScoringMode::KnowledgeOnly));
  for (auto _ : state) {
    std::ostringstream items, options, students, json;
    writeItemsCsv(a, items);
    writeOptionsCsv(a, options);
    writeStudentsCsv(a, students);
    writeJson(a, json);
    benchmark::DoNotOptimize(json.str().size());
  }
}
BENCHMARK(BM_WriteCsvAndJson)->Unit(benchmark::kMillisecond);

// What `veltrane stats --export csv,json` does with an answer file of
// 100,000 students x 100 questions (11 MB): read it, analyse it, write the
// three CSV files and the JSON. The file is written once, outside the timing.
void BM_StatsCsvJson(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The folder name carries the process id; RESULTS receives the exports.
  const fs::path folder = fs::temp_directory_path() / ("veltrane-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder / "RESULTS");
  const fs::path file = folder / "BIG.ANS";
  {
    const ItemAnalysisInput in = benchClass(100000, 100, ScoringMode::KnowledgeOnly);
    std::ofstream out(file, std::ios::binary);
    // The first line pairs the id 999000111 with the key. Each student line follows with its id, a
    // space and that student's 100 marks, cut from answers at i * 100, and ends in CRLF.
    out << "999000111 " << in.versionKeys[0] << "\r\n";
    for (int i = 0; i < in.studentCount(); ++i)
      out << in.ids[static_cast<std::size_t>(i)] << ' ' << in.answers.substr(static_cast<std::size_t>(i) * 100, 100)
          << "\r\n";
  }
  const OptionSettings options = defaultOptionSettings();
  for (auto _ : state) {
    // Each iteration times reading the file, analysing it and writing the exports, overwriting the
    // same files in RESULTS.
    const ItemAnalysis a = analyseItems(readStatsInput({file}, options));
    const ExportOutcome outcome = writeExports(a, kExportCsv | kExportJson, folder / "RESULTS", "BIG");
    if (!outcome.ok()) state.SkipWithError("the exports failed");
  }
  state.SetItemsProcessed(state.iterations() * 100000 * 100);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing at the end of the benchmark.
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_StatsCsvJson)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrane
