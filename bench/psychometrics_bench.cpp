// What --rasch, one DIF column and two cuts add to `veltrane stats` at full
// size (100,000 students x 100 items). The whole command first, as a teacher
// runs it (read the answer file and the roster, analyse, write the CSV and
// JSON files), plain and with the psychometrics: target, the second within
// 1.5 x the first. Then the analysis alone, in memory: the item analysis,
// the same with the psychometrics, and the psychometrics alone (one tally of
// score groups, then CML on a 101 x 100 table; the DIF groups looked up in a
// roster for the second).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "analysis/critical_r.h"
#include "analysis/item_analysis.h"
#include "analysis/psychometrics.h"
#include "app/stats_command.h"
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

// A program folder with the class as an answer file (BIG.ANS, 11 MB) and the
// roster as roster.csv (id, name, gender, section; 4 MB), written once.
struct CommandFolder {
  std::filesystem::path root;
  CommandFolder() {
    namespace fs = std::filesystem;
    root = fs::temp_directory_path() / ("veltrane-psychometrics-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "RESULTS");
    const ItemAnalysisInput& c = benchClass();
    const auto k = static_cast<std::size_t>(c.itemCount);
    std::ofstream answers(root / "BIG.ANS", std::ios::binary);
    answers << "999000111 " << c.versionKeys[0] << "\r\n";
    for (std::size_t i = 0; i < c.ids.size(); ++i) answers << c.ids[i] << ' ' << c.answers.substr(i * k, k) << "\r\n";
    std::ofstream roster(root / "roster.csv", std::ios::binary);
    roster << "id,name,gender,section\r\n";
    for (const RosterRow& row : benchRoster().rows)
      roster << row.cells[0] << ",\"Student " << row.cells[0].substr(3) << ", Test\"," << row.cells[1] << ",S"
             << row.cells[0].back() << "\r\n";
  }
  ~CommandFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

const CommandFolder& commandFolder() {
  static const CommandFolder folder;
  return folder;
}

void runStats(benchmark::State& state, const std::vector<std::string>& extra) {
  const CommandFolder& f = commandFolder();
  std::vector<std::string> args{"--folder", f.root.string(), "--out", (f.root / "RESULTS").string(), "--export",
                                "csv,json"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back((f.root / "BIG.ANS").string());
  for (auto _ : state) {
    std::ostringstream out, err;
    if (statsCommand(args, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 100000 * 100);
}

void BM_StatsCommandPlain(benchmark::State& state) { runStats(state, {}); }
BENCHMARK(BM_StatsCommandPlain)->Unit(benchmark::kMillisecond);

void BM_StatsCommandWithRaschDifAndCuts(benchmark::State& state) {
  runStats(state, {"--roster", (commandFolder().root / "roster.csv").string(), "--rasch", "--dif", "gender", "--cut",
                   "75", "--cut", "60"});
}
BENCHMARK(BM_StatsCommandWithRaschDifAndCuts)->Unit(benchmark::kMillisecond);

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
