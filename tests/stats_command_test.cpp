// The item analysis of a Process run against the report's own numbers, and
// the `veltrane stats` and `veltrane process --export` commands run as
// separate processes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "command_runner.h"
#include "analysis/critical_r.h"
#include "analysis/grades.h"
#include "input/intake.h"
#include "analysis/key_prep.h"
#include "analysis/ordering.h"
#include "run/process.h"
#include "analysis/scoring.h"
#include "analysis/item_statistics.h"
#include "report/exports.h"
#include "run/item_analysis_input.h"
#include "run/stats_input.h"
#include "core/text.h"
#include "run_fixture.h"

namespace veltrane {
namespace {

using testing::RunFixture;
using testing::TempFolder;

const std::filesystem::path kDemo = std::filesystem::path(VELTRANE_TEST_DATA) / ".." / ".." / "demo";

class DemoAgreement : public ::testing::TestWithParam<const char*> {};

// Practice test 206A processed, then the item analysis of the same run's
// results: r_it is the report's PBR to its stored precision (x 1000, half to
// even), with the same letter, and the reliability is the report's.
TEST_P(DemoAgreement, ItemAnalysisMatchesTheReportsStageZero) {
  RunFixture f;
  f.options.advAnaly = GetParam();
  std::filesystem::create_directories(f.folder.answers());
  std::filesystem::copy_file(kDemo / "206A.ANS", f.folder.answers() / "206A.ANS");
  bool unkept = false;
  const ProcessOutcome outcome = processCommand(f.ctx, ProcessRequest{{"206A.ANS"}, ""}, unkept);
  ASSERT_TRUE(outcome.ran);
  const StageResults& stage0 = outcome.results.stages[0];
  ASSERT_TRUE(stage0.test && stage0.scores.sd);

  const ItemAnalysis a = analyseItems(itemAnalysisInputFrom(outcome.results));
  ASSERT_EQ(a.test.n, f.run.studentCount);
  ASSERT_EQ(a.test.k, 40);
  ASSERT_EQ(a.items.size(), 40u);
  int omitted = 0;
  for (const auto& it : a.items) {
    SCOPED_TRACE("item " + std::to_string(it.item));
    const ItemStatistics& rec = stage0.items[static_cast<std::size_t>(it.item)];
    EXPECT_EQ(static_cast<int>(std::nearbyint(it.rIt * 1000)), rec.discrimination) << it.rIt;
    EXPECT_EQ(it.right, rec.numberRight);
    const char letter = rec.letter;
    if (it.rIt >= 0) {
      EXPECT_EQ(it.sig, letter == ' ' ? std::string() : std::string(1, letter)) << it.rIt;
    } else {  // the stage letter of a negative r is blank; ours says N and the class
      EXPECT_EQ(letter, ' ');
      EXPECT_TRUE(it.sig.empty() || it.sig[0] == 'N') << it.sig;
    }
    omitted += it.omit > 0;
  }
  EXPECT_GT(omitted, 0);  // the demo has blanks, so the scoring modes differ
  EXPECT_NEAR(a.test.reliability, stage0.test->reliability, 5e-4);
  EXPECT_NEAR(a.test.mean, stage0.scores.mean, 1e-4);
  EXPECT_NEAR(a.test.sd, *stage0.scores.sd, 1e-4);
  EXPECT_EQ(a.scoringMode, f.run.scoringMode);
  // Students in answer-file order with their IDs; the same class read by `stats`.
  EXPECT_EQ(a.students.front().id, "571872396");
  const ItemAnalysis viaStats = analyseItems(readStatsInput({kDemo / "206A.ANS"}, f.options));
  ASSERT_EQ(viaStats.items.size(), a.items.size());
  for (std::size_t j = 0; j < a.items.size(); ++j) {
    EXPECT_DOUBLE_EQ(viaStats.items[j].rIt, a.items[j].rIt);
    EXPECT_DOUBLE_EQ(viaStats.items[j].alphaIfDeleted, a.items[j].alphaIfDeleted);
  }
  EXPECT_EQ(viaStats.students.size(), a.students.size());
}

INSTANTIATE_TEST_SUITE_P(Scoring, DemoAgreement, ::testing::Values("KR20", "Co a"),
                         [](const auto& info) { return std::string(info.param[0] == 'K' ? "KR20" : "Alpha"); });

// ---- The commands, as processes.

using Result = testing::CommandResult;

Result run(const std::string& args, const TempFolder& dir) {
  return testing::runCommand(std::string(VELTRANE_BINARY) + " " + args, dir);
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// 250 students and 210 questions: beyond both limits of the report.
TEST(StatsCommand, AnalysesAClassOfAnySize) {
  TempFolder dir;
  std::vector<std::string> lines;
  std::string key;
  for (int j = 0; j < 210; ++j) key += static_cast<char>('A' + j % 4);
  lines.push_back("999000111 " + key);
  for (int i = 0; i < 250; ++i) {
    std::string marks = key;
    for (int j = 0; j < 210; ++j)
      if ((i * 7 + j * 3) % 11 < i % 5) marks[static_cast<std::size_t>(j)] = 'D';
    lines.push_back("S" + std::to_string(10000 + i) + "    " + marks);
  }
  dir.writeLines("in/Big.ans", lines);
  const Result r = run("stats --export csv,json --out " + quoted(dir.path() / "out") + " " +
                           quoted(dir.path() / "in" / "Big.ans"),
                       dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir.path() / "out" / "Big-items.csv").string() + "\n" +
                       (dir.path() / "out" / "Big-options.csv").string() + "\n" +
                       (dir.path() / "out" / "Big-students.csv").string() + "\n" +
                       (dir.path() / "out" / "Big.json").string() + "\n");
  const auto doc = nlohmann::json::parse(dir.readText("out/Big.json"));
  EXPECT_EQ(doc["test"]["n"], 250);
  EXPECT_EQ(doc["test"]["k"], 210);
  EXPECT_EQ(doc["items"].size(), 210u);
  EXPECT_EQ(doc["students"][0]["id"], "S10000");
  EXPECT_TRUE(doc["stages"].empty());
  EXPECT_FALSE(dir.exists("out/Big.xlsx"));
}

// IDs typed in Windows-1252 (older systems) and in UTF-8 (the importers) both
// reach the exports as UTF-8, through stats and through process alike.
TEST(StatsCommand, IdsInWindows1252AndUtf8ExportAsUtf8) {
  TempFolder dir;
  dir.writeLines("work/ANSWERS/Names.ANS", {"999000111 ABCA", "M\xFCller J  ABCA", "Jos\xC3\xA9 L   ABCB",
                                            "\x80uro      ABDD"});
  const Result stats = run("stats --export json --out " + quoted(dir.path() / "out") + " " +
                               quoted(dir.path() / "work" / "ANSWERS" / "Names.ANS"),
                           dir);
  ASSERT_EQ(stats.status, 0) << stats.err;
  const Result process = run("process --folder " + quoted(dir.path() / "work") + " --export json Names.ANS", dir);
  ASSERT_EQ(process.status, 0) << process.err;
  // The last line process prints is the JSON written beside its report.
  const std::string processJson = process.out.substr(process.out.rfind('\n', process.out.size() - 2) + 1);
  for (const std::string& json : {(dir.path() / "out" / "Names.json").string() + "\n", processJson}) {
    ASSERT_TRUE(endsWith(json, ".json\n")) << json;
    std::vector<std::string> ids;
    // The parser refuses invalid UTF-8.
    const auto doc = nlohmann::json::parse(TempFolder::readFile(json.substr(0, json.size() - 1)));
    for (const auto& s : doc["students"]) ids.push_back(s["id"]);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"Jos\xC3\xA9 L", "M\xC3\xBCller J", "\xE2\x82\xACuro"})) << json;
  }
}

struct StatsUsageCase {
  const char* name;
  const char* args;
  int status;
  const char* errorStart;
};

class StatsCommandErrors : public ::testing::TestWithParam<StatsUsageCase> {};

TEST_P(StatsCommandErrors, ExitStatusAndMessage) {
  TempFolder dir;
  dir.writeLines("work/ANSWERS/NoKey.ANS", {"S01       AB", "S02       BA"});
  dir.writeLines("work/ANSWERS/Empty.ANS", {"999000111 AB"});
  const StatsUsageCase& c = GetParam();
  const Result r = run("stats --folder " + quoted(dir.path() / "work") + " " + c.args, dir);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err.rfind(c.errorStart, 0), 0u) << r.err;
  EXPECT_FALSE(dir.exists("work/RESULTS/NoKey.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatsCommandErrors,
    ::testing::Values(StatsUsageCase{"NoFile", "", 2, "veltrane: stats needs at least one answer file"},
                      StatsUsageCase{"BadFormat", "--export pdf NoKey.ANS", 2,
                                     "veltrane: --export: unknown format 'pdf' (csv, xlsx, json, html, grades or all)"},
                      StatsUsageCase{"MissingFile", "Nope.ANS", 2, "veltrane: no answer file 'Nope.ANS'"},
                      StatsUsageCase{"NoKeyLine", "noKEY.ans", 1, "veltrane: "},
                      StatsUsageCase{"NoStudents", "Empty.ANS", 1, "veltrane: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatsCommand, ErrorsNameTheFileAndReason) {
  TempFolder dir;
  dir.writeLines("NoKey.ANS", {"S01       AB", "S02       BA"});
  OptionSettings options = defaultOptionSettings();
  try {
    readStatsInput({dir.path() / "NoKey.ANS"}, options);
    FAIL() << "no error";
  } catch (const StatsInputError& e) {
    EXPECT_EQ(std::string(e.what()), (dir.path() / "NoKey.ANS").string() + ": no answer key line (999000111 or 999001111)");
  }
}

// Exports beside the report; a later run without --export leaves none of them.
TEST(ProcessExport, WritesBesideTheReportAndClearsThemNextRun) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path() / "work" / "ANSWERS");
  std::filesystem::copy_file(kDemo / "206A.ANS", dir.path() / "work" / "ANSWERS" / "206A.ANS");
  const std::string folder = "--folder " + quoted(dir.path() / "work");
  Result r = run("process " + folder + " --set Optimize=Reliability --export all 206A.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto results = dir.path() / "work" / "RESULTS";
  EXPECT_EQ(r.out, (results / "OptRel.txt").string() + "\n" + (results / "OptRel-items.csv").string() + "\n" +
                       (results / "OptRel-options.csv").string() + "\n" + (results / "OptRel-students.csv").string() +
                       "\n" + (results / "OptRel.xlsx").string() + "\n" + (results / "OptRel.json").string() + "\n" +
                       (results / "OptRel.html").string() + "\n");
  const auto doc = nlohmann::json::parse(dir.readText("work/RESULTS/OptRel.json"));
  EXPECT_EQ(doc["optimize"], "Reliability");
  ASSERT_EQ(doc["stages"].size(), 6u);
  EXPECT_TRUE(doc["stages"][1]["empty"].get<bool>());  // 40 items: no stage of 50
  EXPECT_EQ(doc["stages"][2]["items"].size(), 40u);
  EXPECT_EQ(doc["stages"][5]["items"].size(), 10u);
  EXPECT_EQ(doc["drop_table"].size(), 41u);
  EXPECT_NEAR(doc["drop_table"][0]["reliability"].get<double>(), doc["test"]["reliability"].get<double>(), 5e-4);
  // Each stage's reliability is the report's, as TABLE R4 prints it ("-" for an empty stage).
  const std::string report = dir.readText("work/RESULTS/OptRel.txt");
  const auto at = report.find("\nKR20:");
  ASSERT_NE(at, std::string::npos);
  std::istringstream cells(report.substr(at + 6, report.find('\r', at + 1) - at - 6));
  for (const auto& stage : doc["stages"]) {
    std::string cell;
    cells >> cell;
    EXPECT_EQ(cell, stage["empty"].get<bool>() ? "-" : decimalText(stage["reliability"].get<double>(), 3))
        << "stage " << stage["stage"];
  }
  const std::string students = dir.readText("work/RESULTS/OptRel-students.csv");
  EXPECT_EQ(students.substr(0, students.find('\r')),
            "id,version,answered,raw,max,percent,grade,percent_s1,percent_s2,percent_s3,percent_s4,percent_s5");

  r = run("process " + folder + " --set Optimize=Reliability --export csv 206A.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("work/RESULTS/OptRel-items.csv"));
  EXPECT_FALSE(dir.exists("work/RESULTS/OptRel.json"));
  r = run("process " + folder + " --set Optimize=Reliability 206A.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (results / "OptRel.txt").string() + "\n");
  EXPECT_TRUE(dir.exists("work/RESULTS/OptRel.txt"));
  for (const auto& name : exportFileNames("OptRel", kExportAll)) EXPECT_FALSE(dir.exists("work/RESULTS/" + name)) << name;
}

}  // namespace
}  // namespace veltrane
