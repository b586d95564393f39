// One regrade decision in the results view at the size the report allows
// (200 students x 200 questions, Reliability mode, all pages): the decision
// written, the Process run done again, the report and the Export option's
// files written in place, the view made afresh. Each iteration is one
// decision: "credit everyone" on question 7 and its Undo, in turn.
// Target: 150 ms a decision with every export format.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/desktop.h"
#include "core/quiet_ui.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

class NoStarter : public ProgramStarter {
public:
  std::optional<StartFailure> startIn(const fs::path&, const std::vector<std::string>&) override { return std::nullopt; }
};

class NoWindows : public Windows {
public:
  void help() override {}
  void options(OptionsDialog&) override {}
  void answerPath(AnswerPathDialog&) override {}
  void referencePath(ReferencePathDialog&) override {}
};

// A program folder with one 200 x 200 answer file and the Export option.
fs::path makeFolder(const std::string& exportValue) {
  char pattern[] = "/tmp/veltrane-regrade-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return {};
  fs::path folder = made;
  fs::create_directories(folder / "ANSWERS");
  std::mt19937 rng(2026u);
  std::uniform_real_distribution<double> unit(0, 1);
  std::string key;
  for (int j = 0; j < 200; ++j) key += static_cast<char>('A' + rng() % 5);
  std::ofstream answers(folder / "ANSWERS/Class.ANS", std::ios::binary);
  answers << "999000111 " << key << "\r\n";
  for (int i = 0; i < 200; ++i) {
    const double ability = std::normal_distribution<double>(0, 1)(rng);
    std::string marks;
    for (int j = 0; j < 200; ++j) {
      const double u = unit(rng);
      const double pRight = 1 / (1 + std::exp((j % 7) * 0.4 - 1.2 - ability));
      marks += u < 0.03 ? ' ' : u < 0.03 + 0.97 * pRight ? key[static_cast<std::size_t>(j)]
                                                          : static_cast<char>('A' + rng() % 5);
    }
    answers << "S" << (10000 + i) << "    " << marks << "\r\n";
  }
  std::ofstream ini(folder / "PXOpt.INI", std::ios::binary);
  ini << "[Optimize]\r\n Optimize=Reliability\r\n\r\n[Export]\r\n Export=" << exportValue << "\r\n\r\n; end\r\n";
  return folder;
}

void regrade(benchmark::State& state, const std::string& exportValue) {
  const fs::path folder = makeFolder(exportValue);
  if (folder.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  QuietUi ui;  // the reason box takes its default: no reason
  NoStarter starter;
  NoWindows windows;
  Desktop desktop(AppFolder(folder), ui, starter, windows);
  desktop.startUp("");
  desktop.setAnswerSelected({true});
  desktop.process();
  if (!desktop.lastResults || desktop.lastResults->questions.size() != 200) state.SkipWithError("no first run");
  bool credited = false;
  for (auto _ : state) {
    const int run = desktop.lastResults->run;
    const bool ok = credited ? desktop.undoQuestion(run, 7) : desktop.creditEveryone(run, 7);
    if (!ok) {
      state.SkipWithError("the decision was refused");
      break;
    }
    credited = !credited;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

void BM_RegradeAllExports(benchmark::State& state) { regrade(state, "all"); }
void BM_RegradeNoExport(benchmark::State& state) { regrade(state, "None"); }

BENCHMARK(BM_RegradeAllExports)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RegradeNoExport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace veltrane
