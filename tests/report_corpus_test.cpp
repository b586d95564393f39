// The whole report, byte for byte, over a broad corpus: the demo's versions
// alone, concatenated and merged through index files, the fixtures of the
// other suites, both Optimize modes and every page setting. The reports under
// tests/data/reports were written by the program and checked by hand where a
// change was intended; any other change of a byte fails here. With the clock
// fixed the title stamp is fixed too.
//
// VELTRANE_WRITE_REPORTS=1 writes the files instead of comparing (after an
// intended change of the report: read the diff before committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "app/options_file.h"
#include "core/program_end.h"
#include "run/process.h"
#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(VELTRANE_TEST_DATA);
const fs::path kCorpus = kData / "reports";
const fs::path kDemo = kData.parent_path().parent_path() / "demo";

using Sets = std::vector<std::pair<std::string, std::string>>;

// One Process command. Its report is compared; so are the messages it gave.
struct Step {
  std::vector<std::string> answerFiles;
  std::string reference;
  Sets sets;  // applied to the options as `--set` does, on top of the defaults
};

struct CorpusCase {
  std::string name;
  // Files laid into the program folder: source, relative destination.
  std::vector<std::pair<fs::path, std::string>> files;
  std::vector<Step> steps;  // run one after the other in the same folder
};

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::pair<fs::path, std::string> answerFile(const fs::path& source) {
  return {source, "ANSWERS/" + source.filename().string()};
}
std::pair<fs::path, std::string> indexFile(const fs::path& source) {
  return {source, "IAINDEX/" + source.filename().string()};
}

const Sets kRel = {{"Optimize", "Reliability"}};
const Sets kDis = {{"Optimize", "Discrimination"}};

Sets with(Sets base, const Sets& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

std::vector<CorpusCase> corpus() {
  std::vector<CorpusCase> cases;
  const auto demoA = answerFile(kDemo / "206A.ANS");
  const auto demoB = answerFile(kDemo / "206B.ANS");
  const auto indexA = indexFile(kDemo / "206A.IAI");
  const auto indexB = indexFile(kDemo / "206B.IAI");

  // Every page setting on version A alone.
  for (const char* pages : {"All 4", "1", "Page 4"}) {
    const std::string p = pages == std::string("All 4") ? "all4" : pages == std::string("1") ? "pages1" : "page4";
    for (const char* rel : {"Mastery Items First", "All Items In Order"}) {
      const std::string r = rel == std::string("All Items In Order") ? "inorder" : "mastery";
      cases.push_back({"206A_rel_" + r + "_" + p, {demoA},
                       {{{"206A.ANS"}, "", with(kRel, {{"Page1Rel", rel}, {"Pages1234", pages}})}}});
    }
    for (const char* dis : {"By Item Number", "By Item Difficulty", "Both"}) {
      const std::string d = dis == std::string("Both") ? "both" : dis == std::string("By Item Number") ? "number" : "difficulty";
      cases.push_back({"206A_dis_" + d + "_" + p, {demoA},
                       {{{"206A.ANS"}, "", with(kDis, {{"Page1Dis", dis}, {"Pages1234", pages}})}}});
    }
  }
  // Levels, mastery percent, grade keys and estimates.
  for (const auto& [level, levelName] : {std::pair{"1-5%", "5"}, std::pair{"1-20%", "20"}, std::pair{"1-50%", "50"}})
    for (const auto& mode : {kRel, kDis})
      cases.push_back({std::string("206A_") + (mode == kRel ? "rel" : "dis") + "_level" + levelName, {demoA},
                       {{{"206A.ANS"}, "", with(mode, {{"DiscrimLevel1", level}, {"Mastery1", "80%"}})}}});
  cases.push_back({"206A_rel_mastery70_grades", {demoA},
                   {{{"206A.ANS"}, "", with(kRel, {{"Mastery1", "70%"}, {"GradeKey", ",95,85,75,65,50,0"}})}}});
  cases.push_back({"206A_dis_alpha", {demoA}, {{{"206A.ANS"}, "", with(kDis, {{"AdvAnaly", "Co alpha"}})}}});

  // Version B, the versions together, knowledge-and-judgment keys.
  for (const auto& mode : {kRel, kDis}) {
    const std::string m = mode == kRel ? "rel" : "dis";
    cases.push_back({"206B_" + m, {demoB}, {{{"206B.ANS"}, "", mode}}});
    cases.push_back({"206AB_concatenated_" + m, {demoA, demoB}, {{{"206A.ANS", "206B.ANS"}, "", mode}}});
    cases.push_back({"206AB_merged_" + m, {demoA, demoB, indexA, indexB},
                     {{{"206A.ANS", "206B.ANS"}, "206A.IAI", mode}}});
    cases.push_back({"206BA_merged_" + m, {demoA, demoB, indexA, indexB},
                     {{{"206B.ANS", "206A.ANS"}, "206B.IAI", mode}}});
    cases.push_back({"206AJ_" + m, {answerFile(kCorpus / "inputs" / "206AJ.ANS")},
                     {{{"206AJ.ANS"}, "", with(mode, {{"AdvAnaly", "Answer key"}})}}});
    cases.push_back({"206ABJ_concatenated_" + m,
                     {answerFile(kCorpus / "inputs" / "206AJ.ANS"), answerFile(kCorpus / "inputs" / "206BJ.ANS")},
                     {{{"206AJ.ANS", "206BJ.ANS"}, "", with(mode, {{"AdvAnaly", "Co a"}})}}});
    cases.push_back({"merge_fixture_" + m,
                     {answerFile(kData / "intake" / "merge" / "MRGA.ANS"),
                      answerFile(kData / "intake" / "merge" / "MRGB.ANS"),
                      indexFile(kData / "intake" / "merge" / "MRGA.IAI"),
                      indexFile(kData / "intake" / "merge" / "MRGB.IAI")},
                     {{{"MRGA.ANS", "MRGB.ANS"}, "MRGA.IAI", mode}}});

    // Our own classes: limits, blanks, weights, a negative reliability.
    for (const char* input : {"WEIGHT25", "NOISE", "NEGKR", "NEGKR2", "BLANKKJ", "BLANKKO", "CLASS55", "S200", "Q200"})
      cases.push_back({std::string(input) + "_" + m, {answerFile(kCorpus / "inputs" / (std::string(input) + ".ANS"))},
                       {{{std::string(input) + ".ANS"}, "", mode}}});
    // The bad-input fixtures that end in a report.
    for (const char* input : {"ragged", "digits", "cr_only", "bom"})
      cases.push_back({std::string("bad_") + input + "_" + m, {{kData / "bad_input" / (std::string(input) + ".ANS"), "ANSWERS/A.ANS"}},
                       {{{"A.ANS"}, "", mode}}});
  }
  cases.push_back({"CLASS55_rel_inorder", {answerFile(kCorpus / "inputs" / "CLASS55.ANS")},
                   {{{"CLASS55.ANS"}, "", with(kRel, {{"Page1Rel", "All Items In Order"}})}}});
  cases.push_back({"WEIGHT25_rel_inorder", {answerFile(kCorpus / "inputs" / "WEIGHT25.ANS")},
                   {{{"WEIGHT25.ANS"}, "", with(kRel, {{"Page1Rel", "All Items In Order"}})}}});
  // A merge whose second index file stops inside its key block.
  cases.push_back({"206AB_merged_truncated_index", {demoA, demoB, indexA, {kCorpus / "inputs" / "206B_truncated.IAI", "IAINDEX/206B.IAI"}},
                   {{{"206A.ANS", "206B.ANS"}, "206A.IAI", kDis}}});
  // Runs one after another in one folder: the level page's work files stay.
  cases.push_back({"sequence", {demoA, demoB, indexA, indexB},
                   {{{"206A.ANS"}, "", kDis},
                    {{"206B.ANS"}, "", with(kDis, {{"Page1Dis", "Both"}})},
                    {{"206A.ANS", "206B.ANS"}, "206A.IAI", kRel},
                    {{"206A.ANS", "206B.ANS"}, "206A.IAI", kDis}}});
  return cases;
}

// What a step leaves besides its report: the messages it gave, then the
// topic work files as they stand after it.
std::string sideRecord(const ScriptedUi& ui, const fs::path& folder) {
  std::string text;
  for (const auto& m : ui.messages)
    text += "message [" + m.title + "] " + std::to_string(static_cast<int>(m.icon)) + ": " + m.text + "\n";
  for (const char* name : {"Topic1R.TXT", "Topic1H.TXT", "STopic1H.TXT"}) {
    if (!fs::exists(folder / name)) continue;
    text += std::string("file ") + name + "\n" + readBytes(folder / name) + "\n";
  }
  return text;
}

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.name; }

class ReportCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(ReportCorpus, ReportIsByteForByteTheSame) {
  const CorpusCase& c = GetParam();
  const bool writing = std::getenv("VELTRANE_WRITE_REPORTS") != nullptr;
  testing::TempFolder dir;
  for (const auto& [source, relative] : c.files) {
    ASSERT_TRUE(fs::exists(source)) << source;
    dir.writeText(relative, readBytes(source));
  }
  fs::create_directories(dir.path() / "RESULTS");
  AppFolder folder(dir.path());
  AnalysisRun run;  // one run state for the whole sequence, as in the program

  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    OptionSettings options;
    for (const auto& [key, value] : step.sets) ASSERT_TRUE(storeOptionValue(key, value, options)) << key;
    ScriptedUi ui;
    Context ctx{run, options, folder, ui};
    ctx.clock.fixedTime = "9:05:07 AM";
    ctx.clock.fixedDate = "12/13/2026";
    bool unkept = false;
    ProcessOutcome outcome;
    ASSERT_NO_THROW(outcome = processCommand(ctx, ProcessRequest{step.answerFiles, step.reference}, unkept));
    ASSERT_TRUE(outcome.ran);

    const std::string stem = c.steps.size() == 1 ? c.name : c.name + "-" + std::to_string(i + 1);
    const std::string report = readBytes(outcome.report);
    const std::string side = "report " + outcome.report.filename().string() + "\n" + sideRecord(ui, dir.path());
    if (writing) {
      std::ofstream(kCorpus / (stem + ".txt"), std::ios::binary) << report;
      std::ofstream(kCorpus / (stem + ".side"), std::ios::binary) << side;
      continue;
    }
    const std::string expected = readBytes(kCorpus / (stem + ".txt"));
    ASSERT_FALSE(expected.empty()) << "no corpus file " << stem << ".txt";
    if (report != expected) {
      std::size_t at = 0;
      while (at < report.size() && at < expected.size() && report[at] == expected[at]) ++at;
      const std::size_t line = static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + static_cast<long>(at), '\n')) + 1;
      ADD_FAILURE() << stem << ": first difference at byte " << at << " (line " << line << ")\nexpected: "
                    << expected.substr(expected.rfind('\n', at) + 1, 90) << "\nactual:   "
                    << report.substr(report.rfind('\n', at) + 1, 90);
    }
    EXPECT_EQ(side, readBytes(kCorpus / (stem + ".side"))) << stem;
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportCorpus, ::testing::ValuesIn(corpus()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace veltrane
