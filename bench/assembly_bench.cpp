// Assembling a test from the bank. Targets: the whole of four versions of a
// 50-question test (plans, keys, index files, booklets and sheets as PDFs)
// within 2 s; a rule-based pick among 100,000 questions within 200 ms.
//   BM_PlanFourVersions50    planVersions into A-D, every key line and index file
//   BM_BookletAndSheetPdfs   each version's booklet and answer sheet as PDFs
//                            (only when built with the Qt part)
//   BM_PickByRules100k       three rules (topic, p range, not given lately)
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bank/assembly.h"
#include "bank/pick_rules.h"

#ifdef VELTRANE_BENCH_PDF
#include <QGuiApplication>

#include <cstdlib>

#include "paper/pdf_booklet.h"
#include "paper/pdf_sheet.h"
#endif

namespace {

using namespace veltrane::bank;

constexpr std::size_t kQuestions = 50;
constexpr std::size_t kSections = 5;
constexpr const char* kVersions = "ABCD";

// 50 questions of 4 or 5 options with a sentence of stem each, in five
// sections of ten; one question keeps its option order, one has an option
// that keeps its place.
const AssembledTest& fiftyQuestions() {
  // The static lambda builds the test once per process, so both benchmarks that call this share it
  // and its building is never timed.
  static const AssembledTest test = [] {
    AssembledTest t;
    t.title = "Science Quiz 3";
    for (std::size_t i = 0; i < kQuestions; ++i) {
      Question q;
      q.stemHtml = "<p>Question " + std::to_string(i + 1) +
                   ": which of the following best explains what happens to the energy of the system?</p>";
      // Even i gives 4 options and odd i gives 5. Exactly one option is correct, at o == i %
      // options. For example, i = 7 has 5 options with option 2 correct, and i = 6 has 4 options
      // with 6 % 4 = 2 correct.
      const std::size_t options = 4 + i % 2;
      for (std::size_t o = 0; o < options; ++o) {
        QuestionOption option;
        option.html = "<p>The energy is converted, answer " + std::to_string(o + 1) + "</p>";
        option.correct = o == i % options;
        q.options.push_back(option);
      }
      t.questions.push_back(q);
    }
    // These are zero-based indexes. Question 8 is even, so it has 4 options, and back() marks its
    // fourth option.
    t.questions[3].keepOptionOrder = true;
    t.questions[8].options.back().keepPlace = true;
    // perSection is 50 / 5 = 10. Section s lists the zero-based question indexes s*10 to s*10+9;
    // for example, "Section 3" (s = 2) holds 20 to 29.
    const std::size_t perSection = kQuestions / kSections;
    for (std::size_t s = 0; s < kSections; ++s) {
      TestSection section;
      section.heading = "Section " + std::to_string(s + 1);
      for (std::size_t q = 0; q < perSection; ++q) section.questions.push_back(s * perSection + q);
      t.sections.push_back(section);
    }
    return t;
  }();
  return test;
}

void BM_PlanFourVersions50(benchmark::State& state) {
  const AssembledTest& test = fiftyQuestions();
  // The seed rises by one each iteration, so each iteration plans different shuffles, but the
  // sequence is the same on every run.
  std::uint64_t seed = 1;
  for (auto _ : state) {
    const std::vector<VersionPlan> plans = planVersions(test, kVersions, seed++);
    std::size_t bytes = 0;
    // Summing the sizes and passing the sum to DoNotOptimize stops the key lines and index texts
    // from being optimised away. indexFileText is given the version count, here 4.
    for (const VersionPlan& plan : plans) bytes += keyLine(plan).size() + indexFileText(test, plan, plans.size()).size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PlanFourVersions50)->Unit(benchmark::kMicrosecond);

#ifdef VELTRANE_BENCH_PDF
namespace fs = std::filesystem;

// The folder is named with the process id and made on first use. main removes it after the runs.
const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("assembly_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Section s spans printed positions from sectionStarts[s] up to the next start, or up to the end
// for the last section. With starts {0,10,20,30,40}, s = 4 runs from 40 to questions.size(). Each
// heading is taken from test.sections[s], so plan sections follow the test's section order.
veltrane::paper::Booklet bookletOf(const AssembledTest& test, const VersionPlan& plan) {
  veltrane::paper::Booklet booklet;
  booklet.title = test.title;
  booklet.version = plan.letter;
  booklet.instructions = "Answer every question on the answer sheet.\nFill one circle for each question.";
  for (std::size_t s = 0; s < plan.sectionStarts.size(); ++s) {
    veltrane::paper::BookletSection section;
    section.heading = test.sections[s].heading;
    const std::size_t end = s + 1 < plan.sectionStarts.size() ? plan.sectionStarts[s + 1] : plan.questions.size();
    for (std::size_t p = plan.sectionStarts[s]; p < end; ++p) {
      const PrintedQuestion& printed = plan.questions[p];
      const Question& source = test.questions[printed.source];
      veltrane::paper::BookletQuestion q;
      q.stemHtml = source.stemHtml;
      // printed.options holds source option indexes in printed order, so the booklet lists the
      // option html shuffled the same way.
      for (std::size_t option : printed.options) q.optionsHtml.push_back(source.options[option].html);
      section.questions.push_back(q);
    }
    booklet.sections.push_back(section);
  }
  return booklet;
}

void BM_BookletAndSheetPdfs(benchmark::State& state) {
  const AssembledTest& test = fiftyQuestions();
  // The plans are made once, with a fixed seed, outside the loop, so only building and writing the
  // PDFs is timed.
  const std::vector<VersionPlan> plans = planVersions(test, kVersions, 7);
  int pages = 0;
  for (auto _ : state) {
    for (const VersionPlan& plan : plans) {
      const std::string letter(1, plan.letter);
      // Each iteration rewrites the same four files, SQ3A.pdf to SQ3D.pdf, in the shared folder.
      const auto booklet = veltrane::paper::writeBookletPdf(bookletOf(test, plan), folder() / ("SQ3" + letter + ".pdf"));
      if (!booklet.problem.empty()) state.SkipWithError(booklet.problem.c_str());
      pages += booklet.pages;
      veltrane::paper::SheetDesign design;
      design.questions = static_cast<int>(kQuestions);
      // Five choices covers the five-option questions.
      design.choices = 5;
      design.versions = kVersions;
      design.form = 2;
      design.title = "SQ3";
      const std::string problem = veltrane::paper::writeSheetPdf(veltrane::paper::buildLayout(design), test.title,
                                                                 (folder() / ("SQ3" + letter + "-sheet.pdf")).string());
      if (!problem.empty()) state.SkipWithError(problem.c_str());
    }
  }
  // kAvgIterations divides the page total by the iteration count, so the counter shows the pages
  // of all four booklets per iteration.
  state.counters["booklet_pages"] = benchmark::Counter(pages, benchmark::Counter::kAvgIterations);
}
// The benchmark is timed by wall clock, and its CPU column counts every thread of the process.
BENCHMARK(BM_BookletAndSheetPdfs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#endif

// 100,000 questions on 40 topics; 70 % have a p from their history, 20 %
// were given to the section, some of those lately.
const std::vector<PickCandidate>& bankOf100k() {
  static const std::vector<PickCandidate> candidates = [] {
    std::vector<PickCandidate> c;
    // The fixed seed makes the same bank on every run.
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> unit(0, 1);
    c.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      PickCandidate q;
      q.id = std::to_string(i + 1);
      // Each question gets one topic, from topic0 to topic39.
      q.topics = {"topic" + std::to_string(rng() % 40)};
      if (unit(rng) < 0.7) q.lastP = unit(rng);
      // The days range from 0 to 719. Those under 180 fall inside each rule's
      // not_given_within_days.
      if (unit(rng) < 0.2) q.daysSinceGivenToSection = static_cast<int>(rng() % 720);
      c.push_back(std::move(q));
    }
    return c;
  }();
  return candidates;
}

void BM_PickByRules100k(benchmark::State& state) {
  const std::vector<PickCandidate>& candidates = bankOf100k();
  // The three rules ask for 20 + 20 + 10 = 50 questions, the same size as the test above.
  const PickRules rules = parsePickRules(
      R"({"section": "10B", "rules": [
           {"heading": "Mechanics", "topic": "topic3", "count": 20, "p": [0.3, 0.85], "not_given_within_days": 180},
           {"heading": "Waves", "topic": "topic17", "count": 20, "p": [0.3, 0.85], "not_given_within_days": 180},
           {"heading": "Energy", "topic": "topic29", "count": 10, "p": [0.3, 0.85], "not_given_within_days": 180}]})",
      "bench rules");
  std::uint64_t seed = 1;
  for (auto _ : state) {
    // A new seed each iteration varies the random choice among questions that qualify.
    const auto picked = pickByRules(rules, candidates, seed++);
    benchmark::DoNotOptimize(picked.data());
  }
}
BENCHMARK(BM_PickByRules100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
#ifdef VELTRANE_BENCH_PDF
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt is given a count of 1, so it sees only the program name and leaves every option to
  // benchmark::Initialize. The count must outlive app, which keeps a reference to it.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#ifdef VELTRANE_BENCH_PDF
  std::error_code ec;
  // The error_code overload reports failure in ec instead of throwing, so a leftover folder never
  // fails the run.
  std::filesystem::remove_all(folder(), ec);
#endif
  return 0;
}
