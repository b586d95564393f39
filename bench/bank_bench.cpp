// The item bank at a department's size: 100,000 questions (words from a
// small vocabulary, one of 40 topics each) in 500 tests of 200 questions,
// each test given twice: 1,000 administrations, 200,000 statistics rows.
// Measured: a text and topic search, recording a 200-question
// administration of 200 students (item analysis included) and, with the Qt
// part built, opening the Bank window (its list filled), on a SQLite file
// and, when VELTRANE_BENCH_POSTGRES_URL names a server, on PostgreSQL
// (bench/bank_bench.sh starts one).
//
// The bank is made once and kept: VELTRANE_BENCH_BANK (default
// /tmp/veltrane-bench-bank.sqlite); on PostgreSQL it is kept in the
// server's database. Making it takes minutes; later runs reuse it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "analysis/item_analysis.h"
#include "bank/bank.h"
#include "bank/recorded_analysis.h"

#ifdef VELTRANE_BENCH_QT
#include <QApplication>

#include "qt/bank_window.h"
#endif

namespace {

using namespace veltrane;
using namespace veltrane::bank;

constexpr int kQuestions = 100000;
constexpr int kTestSize = 200;
constexpr int kGivenTwice = 2;
constexpr int kStudents = 200;

const char* const kWords[] = {
    "energy", "cell",   "river",  "triangle", "equation", "force",   "planet", "market",  "poem",    "verb",
    "acid",   "circle", "empire", "climate",  "fraction", "voltage", "gene",   "protein", "angle",   "vector",
    "novel",  "treaty", "desert", "ocean",    "mass",     "speed",   "light",  "sound",   "atom",    "carbon",
    "price",  "trade",  "island", "mountain", "graph",    "ratio",   "prime",  "factor",  "century", "law"};
const char* const kTopics[] = {"algebra",   "geometry", "statistics", "biology",  "chemistry", "physics",  "history",
                               "geography", "grammar",  "poetry",     "economics", "civics",    "ecology",  "genetics",
                               "optics",    "waves",    "numbers",    "fractions", "calculus",  "probability",
                               "mechanics", "reading",  "writing",    "spelling",  "art",       "music",    "health",
                               "nutrition", "astronomy", "geology",   "weather",   "energy",    "electricity",
                               "magnetism", "ancient",  "modern",     "maps",      "trade",     "law",      "ethics"};

std::string bankPlace(bool postgres) {
  if (postgres) return std::getenv("VELTRANE_BENCH_POSTGRES_URL");
  const char* file = std::getenv("VELTRANE_BENCH_BANK");
  return file && *file ? file : "/tmp/veltrane-bench-bank.sqlite";
}

AdministrationRecord syntheticAdministration(const std::string& test, int serial, std::mt19937& rng) {
  AdministrationRecord a;
  a.testName = test;
  a.contentHash = sha256Hex(test + "#" + std::to_string(serial));
  a.source = test + ".ANS";
  a.date = serial % 2 ? "2025-03-01" : "2024-03-01";
  a.students = kStudents;
  a.optionCount = 4;
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 1; i <= kTestSize; ++i) {
    ItemRecord r;
    r.position = i;
    r.key = std::string(1, static_cast<char>('A' + i % 4));
    r.n = kStudents;
    r.p = unit(rng);
    r.rIt = unit(rng) - 0.2;
    r.rIr = r.rIt - 0.05;
    r.alphaIfDeleted = 0.8;
    r.optionShares = {{'A', 0.25}, {'B', 0.25}, {'C', 0.25}, {'D', 0.25}};
    a.items.push_back(r);
  }
  return a;
}

// Makes the bank unless it is there already.
void makeBank(Bank& b) {
  if (!b.list({"", "", 1}).empty()) return;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1), topic(0, std::size(kTopics) - 1);
  std::fprintf(stderr, "making a bank of %d questions in %s ...\n", kQuestions, b.name().c_str());
  std::vector<QuestionId> all;
  for (int batch = 0; batch < kQuestions / 1000; ++batch) {
    std::vector<Question> questions;
    for (int i = 0; i < 1000; ++i) {
      Question q;
      std::string stem = "<p>Question " + std::to_string(batch * 1000 + i) + ":";
      for (int w = 0; w < 14; ++w) stem += std::string(" ") + kWords[word(rng)];
      q.stemHtml = stem + "?</p>";
      for (int o = 0; o < 4; ++o) q.options.push_back({"<p>" + std::string(kWords[word(rng)]) + "</p>", o == i % 4, false});
      q.topics = {kTopics[topic(rng)]};
      questions.push_back(std::move(q));
    }
    const auto ids = b.addQuestions(questions);
    all.insert(all.end(), ids.begin(), ids.end());
  }
  const int tests = kQuestions / kTestSize;
  for (int t = 0; t < tests; ++t) {
    const std::string name = "T" + std::to_string(t);
    b.saveTest(name, std::vector<QuestionId>(all.begin() + t * kTestSize, all.begin() + (t + 1) * kTestSize));
    for (int g = 0; g < kGivenTwice; ++g) b.record(syntheticAdministration(name, g, rng));
    if (t % 50 == 49) std::fprintf(stderr, "  %d of %d tests given\n", t + 1, tests);
  }
}

Bank& bankFor(bool postgres) {
  static std::unique_ptr<Bank> banks[2];
  auto& slot = banks[postgres ? 1 : 0];
  if (!slot) {
    slot = std::make_unique<Bank>(Bank::open(bankPlace(postgres)));
    makeBank(*slot);
  }
  return *slot;
}

bool skipWithoutServer(benchmark::State& state, bool postgres) {
  if (postgres && !std::getenv("VELTRANE_BENCH_POSTGRES_URL")) {
    state.SkipWithError("VELTRANE_BENCH_POSTGRES_URL is not set (bench/bank_bench.sh sets it)");
    return true;
  }
  return false;
}

// Two words and a topic, as a teacher searches.
void BM_SearchTextAndTopic(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  if (skipWithoutServer(state, postgres)) return;
  Bank& b = bankFor(postgres);
  std::size_t found = 0;
  for (auto _ : state) {
    found = b.list({"voltage planet", "physics", 0}).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}

// One word over the whole bank.
void BM_SearchText(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  if (skipWithoutServer(state, postgres)) return;
  Bank& b = bankFor(postgres);
  std::size_t found = 0;
  for (auto _ : state) {
    found = b.list({"treaty", "", 0}).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}

// The item analysis of 200 students x 200 questions and its record into a
// test of 200 questions the bank knows.
void BM_RecordAdministration(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  if (skipWithoutServer(state, postgres)) return;
  Bank& b = bankFor(postgres);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> mark(0, 3);
  std::string key;
  for (int i = 0; i < kTestSize; ++i) key += static_cast<char>('A' + (i + 1) % 4);
  static int serial = 0;
  // The kept bank must see a new administration in every run too.
  static const unsigned nonce = std::random_device{}();
  for (auto _ : state) {
    ItemAnalysisInput input;
    input.itemCount = kTestSize;
    input.scored = std::string(kTestSize, '1');
    input.versionKeys = {key};
    std::string marks(kTestSize, ' ');
    for (int s = 0; s < kStudents; ++s) {
      const double ability = (s % 10) / 10.0;
      for (int i = 0; i < kTestSize; ++i)
        marks[i] = mark(rng) < 1 + 3 * ability ? key[i] : static_cast<char>('A' + mark(rng));
      input.addStudent(std::to_string(100000000 + s), 0, marks);
    }
    const ItemAnalysis analysis = analyseItems(std::move(input));
    const auto a = administrationFrom(analysis, "T1", "2026-03-01", "bench",
                                      sha256Hex("bench " + std::to_string(nonce) + " " + std::to_string(++serial)),
                                      "T1.ANS");
    const RecordOutcome o = b.record(a);
    if (!o.added) state.SkipWithError("recorded before");
  }
}

#ifdef VELTRANE_BENCH_QT
// The window as F9 opens it: the bank opened, the list filled (at most
// 1,000 of the 100,000 questions), shown.
void BM_OpenBankWindow(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  if (skipWithoutServer(state, postgres)) return;
  bankFor(postgres);  // made (once) before the clock runs
  if (!qApp) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bank_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives to the end of the run
  }
  for (auto _ : state) {
    auto* window = new veltrane::qt::BankWindow(nullptr, bankPlace(postgres));
    window->show();
    QApplication::processEvents();
    if (!window->hasBank() || window->list()->rowCount() == 0) state.SkipWithError("the window shows no question");
    state.PauseTiming();
    delete window;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenBankWindow)->Arg(0)->Arg(1)->ArgName("postgres")->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_SearchTextAndTopic)->Arg(0)->Arg(1)->ArgName("postgres")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchText)->Arg(0)->Arg(1)->ArgName("postgres")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordAdministration)->Arg(0)->Arg(1)->ArgName("postgres")->Unit(benchmark::kMillisecond);

}  // namespace
