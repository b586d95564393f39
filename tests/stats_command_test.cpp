// The item analysis of a Process run against the report's own numbers, and
// the `veltrane stats` and `veltrane process --export` commands run as
// separate processes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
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

// The demo answer files sit two levels above the test data folder, in demo.
const std::filesystem::path kDemo = std::filesystem::path(VELTRANE_TEST_DATA) / ".." / ".." / "demo";

// The parameter is the AdvAnaly option value, so the agreement is checked under both reliability
// settings.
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
  // The request names one answer file; the report has to run for the stage-0 results to exist.
  const ProcessOutcome outcome = processCommand(f.ctx, ProcessRequest{{"206A.ANS"}, ""}, unkept);
  ASSERT_TRUE(outcome.ran);
  const StageResults& stage0 = outcome.results.stages[0];
  // Both values are dereferenced below, at the reliability and sd checks, so they must be present.
  ASSERT_TRUE(stage0.test && stage0.scores.sd);

  const ItemAnalysis a = analyseItems(itemAnalysisInputFrom(outcome.results));
  ASSERT_EQ(a.test.n, f.run.studentCount);
  ASSERT_EQ(a.test.k, 40);
  ASSERT_EQ(a.items.size(), 40u);
  int omitted = 0;
  for (const auto& it : a.items) {
    SCOPED_TRACE("item " + std::to_string(it.item));
    // Stage items are indexed by 1-based item number, which is what it.item holds.
    const ItemStatistics& rec = stage0.items[static_cast<std::size_t>(it.item)];
    // The report stores the point-biserial as an integer in thousandths. nearbyint under the
    // default rounding mode takes a half to the even neighbour, so 0.4125 × 1000 = 412.5 gives
    // 412.
    EXPECT_EQ(static_cast<int>(std::nearbyint(it.rIt * 1000)), rec.discrimination) << it.rIt;
    EXPECT_EQ(it.right, rec.numberRight);
    const char letter = rec.letter;
    if (it.rIt >= 0) {
      EXPECT_EQ(it.sig, letter == ' ' ? std::string() : std::string(1, letter)) << it.rIt;
    } else {  // the stage letter of a negative r is blank; ours says N and the class
      EXPECT_EQ(letter, ' ');
      EXPECT_TRUE(it.sig.empty() || it.sig[0] == 'N') << it.sig;
    }
    // This counts items with at least one blank, not the blanks themselves.
    omitted += it.omit > 0;
  }
  EXPECT_GT(omitted, 0);  // the demo has blanks, so the scoring modes differ
  EXPECT_NEAR(a.test.reliability, stage0.test->reliability, 5e-4);
  EXPECT_NEAR(a.test.mean, stage0.scores.mean, 1e-4);
  EXPECT_NEAR(a.test.sd, *stage0.scores.sd, 1e-4);
  EXPECT_EQ(a.scoringMode, f.run.scoringMode);
  // Students in answer-file order with their IDs; the same class read by `stats`.
  EXPECT_EQ(a.students.front().id, "571872396");
  // The same file read directly by the stats reader, under the same options, must give the very
  // same item figures, not just close ones.
  const ItemAnalysis viaStats = analyseItems(readStatsInput({kDemo / "206A.ANS"}, f.options));
  ASSERT_EQ(viaStats.items.size(), a.items.size());
  for (std::size_t j = 0; j < a.items.size(); ++j) {
    EXPECT_DOUBLE_EQ(viaStats.items[j].rIt, a.items[j].rIt);
    EXPECT_DOUBLE_EQ(viaStats.items[j].alphaIfDeleted, a.items[j].alphaIfDeleted);
  }
  EXPECT_EQ(viaStats.students.size(), a.students.size());
}

// Suite names come from the parameter's first letter: "KR20" gives KR20 and "Co a" gives Alpha.
INSTANTIATE_TEST_SUITE_P(Scoring, DemoAgreement, ::testing::Values("KR20", "Co a"),
                         [](const auto& info) { return std::string(info.param[0] == 'K' ? "KR20" : "Alpha"); });

// ---- The commands, as processes.

using Result = testing::CommandResult;

// The arguments go to the shell unquoted, so callers wrap paths with quoted().
Result run(const std::string& args, const TempFolder& dir) {
  return testing::runCommand(std::string(VELTRANE_BINARY) + " " + args, dir);
}

// Single quotes keep a path with spaces as one shell argument.
std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// 250 students and 210 questions: beyond both limits of the report.
TEST(StatsCommand, AnalysesAClassOfAnySize) {
  TempFolder dir;
  std::vector<std::string> lines;
  std::string key;
  // The key cycles ABCD over 210 questions, beyond the report's item limit.
  for (int j = 0; j < 210; ++j) key += static_cast<char>('A' + j % 4);
  lines.push_back("999000111 " + key);
  for (int i = 0; i < 250; ++i) {
    std::string marks = key;
    for (int j = 0; j < 210; ++j)
      if ((i * 7 + j * 3) % 11 < i % 5) marks[static_cast<std::size_t>(j)] = 'D';
    // "S10000" is six characters plus four spaces, so the marks start at column 11, as after the
    // key line's ten-character code.
    lines.push_back("S" + std::to_string(10000 + i) + "    " + marks);
  }
  dir.writeLines("in/Big.ans", lines);
  const Result r = run("stats --export csv,json --out " + quoted(dir.path() / "out") + " " +
                           quoted(dir.path() / "in" / "Big.ans"),
                       dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Each written file is printed on its own line, in the order items, options, students, JSON.
  EXPECT_EQ(r.out, (dir.path() / "out" / "Big-items.csv").string() + "\n" +
                       (dir.path() / "out" / "Big-options.csv").string() + "\n" +
                       (dir.path() / "out" / "Big-students.csv").string() + "\n" +
                       (dir.path() / "out" / "Big.json").string() + "\n");
  const auto doc = nlohmann::json::parse(dir.readText("out/Big.json"));
  EXPECT_EQ(doc["test"]["n"], 250);
  EXPECT_EQ(doc["test"]["k"], 210);
  EXPECT_EQ(doc["items"].size(), 210u);
  EXPECT_EQ(doc["students"][0]["id"], "S10000");
  // A stats run has no simulated stages, so the JSON's stage list is empty.
  EXPECT_TRUE(doc["stages"].empty());
  // Only the formats named in --export are written.
  EXPECT_FALSE(dir.exists("out/Big.xlsx"));
}

// IDs typed in Windows-1252 (older systems) and in UTF-8 (the importers) both
// reach the exports as UTF-8, through stats and through process alike.
TEST(StatsCommand, IdsInWindows1252AndUtf8ExportAsUtf8) {
  TempFolder dir;
  // The byte FC alone is Windows-1252 for ü and is not valid UTF-8, C3 A9 is é already in UTF-8,
  // and 80 is the Windows-1252 euro sign. Each ID takes the first ten bytes of its line.
  dir.writeLines("work/ANSWERS/Names.ANS", {"999000111 ABCA", "M\xFCller J  ABCA", "Jos\xC3\xA9 L   ABCB",
                                            "\x80uro      ABDD"});
  const Result stats = run("stats --export json --out " + quoted(dir.path() / "out") + " " +
                               quoted(dir.path() / "work" / "ANSWERS" / "Names.ANS"),
                           dir);
  ASSERT_EQ(stats.status, 0) << stats.err;
  // With --folder the file name is looked up in work/ANSWERS.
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
    // IDs are sorted because the test does not fix the student order; the trailing spaces of the
    // ten-column ID field are gone.
    EXPECT_EQ(ids, (std::vector<std::string>{"Jos\xC3\xA9 L", "M\xC3\xBCller J", "\xE2\x82\xACuro"})) << json;
  }
}

// An answer file given by its path, away from any program folder, with
// 9-digit IDs, is read as an answer file (it was taken for a table to import
// and refused); CR-only and mixed line ends split lines as Process splits
// them (a CR-only file was one long key line).
TEST(StatsCommand, AnswerFilesByPathWithEveryLineEnd) {
  TempFolder dir;
  const std::string lines[] = {"999000111 ABCD", "100000001 ABCD", "100000002 ABCA", "100000003 DCBA"};
  // The same four lines are written with CR LF, LF and CR-only ends, each to its own file.
  for (const auto& [name, eol] : {std::pair<std::string, std::string>{"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}}) {
    std::string text;
    for (const auto& line : lines) text += line + eol;
    dir.writeText("loose/" + name + ".ANS", text);
    const Result r = run("stats --export json --out " + quoted(dir.path() / "out") + " " +
                             quoted(dir.path() / "loose" / (name + ".ANS")),
                         dir);
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    const auto doc = nlohmann::json::parse(dir.readText("out/" + name + ".json"));
    // Three students and four items can only come out if every line end splits the lines alike.
    EXPECT_EQ(doc["test"]["n"], 3) << name;
    EXPECT_EQ(doc["test"]["k"], 4) << name;
    // The second student, ABCA against ABCD, has three right, which also shows the students stay
    // in file order.
    EXPECT_EQ(doc["students"][1]["raw"], 3) << name;
  }
}

struct StatsUsageCase {
  const char* name;
  const char* args;
  int status;
  // errorStart must begin the stderr text, not merely appear in it.
  const char* errorStart;
};

class StatsCommandErrors : public ::testing::TestWithParam<StatsUsageCase> {};

TEST_P(StatsCommandErrors, ExitStatusAndMessage) {
  TempFolder dir;
  // NoKey.ANS has students but no key line; Empty.ANS has a key line and no students.
  dir.writeLines("work/ANSWERS/NoKey.ANS", {"S01       AB", "S02       BA"});
  dir.writeLines("work/ANSWERS/Empty.ANS", {"999000111 AB"});
  const StatsUsageCase& c = GetParam();
  const Result r = run("stats --folder " + quoted(dir.path() / "work") + " " + c.args, dir);
  EXPECT_EQ(r.status, c.status);
  // rfind(prefix, 0) == 0 tests that err starts with the prefix.
  EXPECT_EQ(r.err.rfind(c.errorStart, 0), 0u) << r.err;
  // A failing run must leave no JSON behind in the results folder.
  EXPECT_FALSE(dir.exists("work/RESULTS/NoKey.json"));
}

// Usage errors end with status 2 and problems found in the data with 1. The lower-case "noKEY.ans"
// gives 1, not the 2 of a missing file, so it reaches NoKey.ANS despite the case difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatsCommandErrors,
    ::testing::Values(StatsUsageCase{"NoFile", "", 2, "veltrane: stats needs at least one answer file"},
                      StatsUsageCase{"BadFormat", "--export pdf NoKey.ANS", 2,
                                     "veltrane: --export: unknown format 'pdf' (csv, xlsx, json, html, grades or all)"},
                      StatsUsageCase{"MissingFile", "Nope.ANS", 2, "veltrane: no answer file 'Nope.ANS'"},
                      StatsUsageCase{"NoKeyLine", "noKEY.ans", 1, "veltrane: "},
                      StatsUsageCase{"NoStudents", "Empty.ANS", 1, "veltrane: "},
                      StatsUsageCase{"CutAbove100", "--cut 120 NoKey.ANS", 2, "veltrane: --cut: 120 is outside 0 to 100"},
                      StatsUsageCase{"CutNotANumber", "--cut 6O NoKey.ANS", 2, "veltrane: --cut: '6O' is not a percent"},
                      StatsUsageCase{"CutMissing", "NoKey.ANS --cut", 2, "veltrane: --cut needs a percent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatsCommand, ErrorsNameTheFileAndReason) {
  TempFolder dir;
  dir.writeLines("NoKey.ANS", {"S01       AB", "S02       BA"});
  OptionSettings options = defaultOptionSettings();
  try {
    // The reader throws rather than returning, and its message starts with the full path of the
    // file.
    readStatsInput({dir.path() / "NoKey.ANS"}, options);
    FAIL() << "no error";
  } catch (const StatsInputError& e) {
    EXPECT_EQ(std::string(e.what()), (dir.path() / "NoKey.ANS").string() + ": no answer key line (999000111 or 999001111)");
  }
}

// The 1500-student class of tests/data/psychometrics as an answer file:
// key A everywhere, a wrong answer is B.
void writeClass(const TempFolder& dir, const std::string& name) {
  // Each line of class.txt starts with 40 response digits, '1' for right, which become A or
  // anything else B against an all-A key.
  std::ifstream in(std::string(VELTRANE_TEST_DATA) + "/psychometrics/class.txt");
  std::vector<std::string> lines{"999000111 " + std::string(40, 'A')};
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    std::string marks = line.substr(0, 40);
    for (char& c : marks) c = c == '1' ? 'A' : 'B';
    std::string id = "S" + std::to_string(100000 + i);
    // IDs run S100000 upward, padded to ten columns so the marks start at column 11.
    id.resize(10, ' ');
    lines.push_back(id + marks);
  }
  dir.writeLines(name, lines);
}

// getline leaves the CR of CR LF files, so it is stripped to compare whole rows.
std::vector<std::string> csvLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(StatsCommand, RaschAndConsistencyFiles) {
  TempFolder dir;
  writeClass(dir, "in/Class.ans");
  // Two --cut values are given, the second a fraction.
  const Result r = run("stats --rasch --cut 60 --cut 75.5 --out " + quoted(dir.path() / "out") + " " +
                           quoted(dir.path() / "in" / "Class.ans"),
                       dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* file : {"Class-rasch-items.csv", "Class-rasch-scores.csv", "Class-consistency.csv"})
    EXPECT_NE(r.out.find((dir.path() / "out" / file).string() + "\n"), std::string::npos) << file;

  const auto items = csvLines(dir.readText("out/Class-rasch-items.csv"));
  // A header plus one row per item.
  ASSERT_EQ(items.size(), 41u);
  EXPECT_EQ(items[0], "item,b,se,infit,infit_t,outfit,outfit_t,excluded");
  EXPECT_EQ(items[33], "33,,,,,,,1");  // right for everyone
  EXPECT_EQ(items[1].rfind("1,-2.067", 0), 0u) << items[1];  // eRm: -2.06772794684583
  EXPECT_EQ(items[1].substr(items[1].size() - 2), ",0");

  const auto scores = csvLines(dir.readText("out/Class-rasch-scores.csv"));
  // A header plus raw scores 0 to 40.
  ASSERT_EQ(scores.size(), 42u);
  EXPECT_EQ(scores[0], "raw,theta,se,theta_wle,se_wle,csem_lord,csem_keats,n");
  // Raw 1 is none of the 39 estimable questions right: no ML measure.
  EXPECT_EQ(scores[2].rfind("1,,,-", 0), 0u) << scores[2];
  // Raw 20 of 40: Lord's error sqrt(20 x 20 / 39) = 3.202563.
  EXPECT_NE(scores[21].find(",3.202563,"), std::string::npos) << scores[21];
  EXPECT_EQ(scores[0].find("nan"), std::string::npos);

  const auto consistency = csvLines(dir.readText("out/Class-consistency.csv"));
  // The default grade key's cuts 90, 80, 70, 60 and the two of --cut (60 once), highest first.
  ASSERT_EQ(consistency.size(), 6u);
  EXPECT_EQ(consistency[0], "cut_percent,cut_raw,agreement,kappa");
  EXPECT_EQ(consistency[1].rfind("90.00,36,", 0), 0u) << consistency[1];
  EXPECT_EQ(consistency[3].rfind("75.50,31,", 0), 0u) << consistency[3];
  EXPECT_EQ(consistency[5].rfind("60.00,24,", 0), 0u) << consistency[5];

  const auto doc = nlohmann::json::parse(dir.readText("out/Class.json"));
  ASSERT_EQ(doc["rasch_items"].size(), 40u);
  // JSON arrays are 0-based, so index 32 is item 33, the one right for everyone.
  EXPECT_TRUE(doc["rasch_items"][32]["b"].is_null());
  EXPECT_EQ(doc["rasch_items"][32]["excluded"], 1);
  EXPECT_NEAR(doc["rasch_items"][0]["b"].get<double>(), -2.06772794684583, 0.001);
  EXPECT_EQ(doc["rasch_scores"].size(), 41u);
  // With no header row, index 4 is the lowest cut, 60% or 24 of 40.
  EXPECT_EQ(doc["consistency"][4]["cut_raw"], 24);
  const std::string html = dir.readText("out/Class.html");
  // The map's SVG must follow its heading directly.
  EXPECT_NE(html.find("<h2>Wright map</h2>\n<svg"), std::string::npos);
  EXPECT_NE(html.find("Decision consistency"), std::string::npos);
  for (const char* file : {"out/Class-rasch-items.csv", "out/Class-rasch-scores.csv", "out/Class.json", "out/Class.html"})
    EXPECT_EQ(dir.readText(file).find("nan"), std::string::npos) << file;
}

TEST(StatsCommand, RaschRefusedWithoutWritingAnything) {
  TempFolder dir;
  // No finite estimate: whoever got 3 or 4 right got 1 and 2 right too.
  dir.writeLines("in/Guttman.ans", {"999000111 AAAA", "S1        ABBB", "S2        BABB", "S3        AAAB",
                                    "S4        AABA"});
  struct Case {
    const char* file;
    const char* message;
  };
  for (const Case& c : {Case{"Guttman.ans", "veltrane: the Rasch model did not converge"}}) {
    const Result r = run("stats --rasch --out " + quoted(dir.path() / "out") + " " + quoted(dir.path() / "in" / c.file), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out")) << c.file;
  }
}

// The class's roster: `group` as drawn (R or F), `one` a single value,
// `three` three values, `part` a value for every other student only.
void writeClassRoster(const TempFolder& dir, const std::string& name) {
  std::ifstream in(std::string(VELTRANE_TEST_DATA) + "/psychometrics/class.txt");
  std::vector<std::string> lines{"id,group,one,three,part"};
  std::string line;
  // The group value starts at column 42 of class.txt. "abc"[i % 3] cycles the three values, and
  // odd-numbered students get no part value.
  for (int i = 0; std::getline(in, line); ++i)
    lines.push_back("S" + std::to_string(100000 + i) + "," + line.substr(41) + ",x," + "abc"[i % 3] + "," +
                    (i % 2 ? "" : line.substr(41)));
  dir.writeLines(name, lines);
}

// One CSV row split at the commas (the DIF file quotes nothing here).
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row);
  for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
  // getline yields no cell after a final comma, so an empty last cell is added back.
  if (!row.empty() && row.back() == ',') out.emplace_back();
  return out;
}

// R's mantelhaen.test figures of tests/data/psychometrics/class-dif.csv
// (R the reference group), through the command and its files.
TEST(StatsCommand, DifFilesAgreeWithMantelhaenTest) {
  TempFolder dir;
  writeClass(dir, "in/Class.ans");
  writeClassRoster(dir, "in/roster.csv");
  std::vector<std::vector<std::string>> reference;
  {
    std::ifstream in(std::string(VELTRANE_TEST_DATA) + "/psychometrics/class-dif.csv");
    std::string line;
    // The first line of the reference file is its header.
    std::getline(in, line);
    while (std::getline(in, line)) reference.push_back(cells(line));
  }
  ASSERT_EQ(reference.size(), 40u);
  struct Case {
    const char* switches;
    std::size_t chi2Column;  // of class-dif.csv
  };
  // The second case puts spaces around the column and group names, which must be trimmed. It turns
  // off the continuity correction, so the uncorrected figures in column 4 and the p beside them
  // apply.
  for (const Case& c : {Case{"--dif group=R,F", 2}, Case{"--dif ' group = R , F ' --dif-no-correction", 4}}) {
    SCOPED_TRACE(c.switches);
    // Each case starts from an empty output folder so that no file from the first run is read.
    std::filesystem::remove_all(dir.path() / "out");
    const Result r = run(std::string("stats ") + c.switches + " --roster " + quoted(dir.path() / "in" / "roster.csv") +
                             " --out " + quoted(dir.path() / "out") + " " + quoted(dir.path() / "in" / "Class.ans"),
                         dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find((dir.path() / "out" / "Class-dif.csv").string() + "\n"), std::string::npos);
    const auto rows = csvLines(dir.readText("out/Class-dif.csv"));
    ASSERT_EQ(rows.size(), 41u);
    EXPECT_EQ(rows[0], "item,column,reference,focal,n_reference,n_focal,alpha_mh,chi2,p,delta_mh,ets");
    long both = 0;
    for (std::size_t j = 0; j < 40; ++j) {
      const auto row = cells(rows[j + 1]);
      ASSERT_EQ(row.size(), 11u) << rows[j + 1];
      EXPECT_EQ(row[0], std::to_string(j + 1));
      EXPECT_EQ(row[1] + row[2] + row[3], "groupRF");
      // This is assigned, not added, so after the loop it holds the count for item 40 alone.
      both = std::stol(row[4]) + std::stol(row[5]);
      // Index 32 is item 33, which everyone got right, so there is no odds ratio.
      if (j == 32) {  // right for everyone: no odds ratio
        EXPECT_EQ(row[6], "");
        continue;
      }
      // Column 1 of the reference holds R's common odds ratio.
      EXPECT_NEAR(std::stod(row[6]), std::stod(reference[j][1]), 1e-6) << "item " << j + 1;
      EXPECT_NEAR(std::stod(row[7]), std::stod(reference[j][c.chi2Column]), 1e-6) << "item " << j + 1;
      EXPECT_NEAR(std::stod(row[8]), std::stod(reference[j][c.chi2Column + 1]), 1e-9) << "item " << j + 1;
      // delta_mh is -2.35 times the natural log of the odds ratio, here taken from R's figure.
      EXPECT_NEAR(std::stod(row[9]), -2.35 * std::log(std::stod(reference[j][1])), 1e-5) << "item " << j + 1;
    }
    EXPECT_GT(both, 1400);  // all but the students of strata of one
    EXPECT_EQ(cells(rows[5])[10], "C");  // drawn 0.9 logits harder for F

    // The flag in the items file and the JSON; the table in JSON, workbook and HTML.
    const auto items = csvLines(dir.readText("out/Class-items.csv"));
    // Row 5 is item 5, the one with the C flag; item 1 in row 1 carries no DIF flag.
    EXPECT_NE(items[5].find("dif_c"), std::string::npos) << items[5];
    EXPECT_EQ(items[1].find("dif_"), std::string::npos) << items[1];
    const auto doc = nlohmann::json::parse(dir.readText("out/Class.json"));
    ASSERT_EQ(doc["dif"].size(), 40u);
    // dif[4] is item 5.
    EXPECT_EQ(doc["dif"][4]["ets"], "C");
    EXPECT_EQ(doc["dif"][4]["reference"], "R");
    EXPECT_NEAR(doc["dif"][4]["alpha_mh"].get<double>(), std::stod(reference[4][1]), 1e-9);
    EXPECT_TRUE(doc["dif"][32]["alpha_mh"].is_null());
    const std::string flags = doc["items"][4]["flags"].dump();
    EXPECT_NE(flags.find("dif_c"), std::string::npos) << flags;
    const std::string html = dir.readText("out/Class.html");
    EXPECT_NE(html.find("Differential item functioning"), std::string::npos);
    // unzip -p prints the workbook's sheet list, where a sheet named DIF must appear.
    const std::string workbook = testing::commandOutput("unzip -p " + quoted(dir.path() / "out" / "Class.xlsx") +
                                                        " xl/workbook.xml");
    EXPECT_NE(workbook.find("name=\"DIF\""), std::string::npos) << workbook;
    for (const char* file : {"out/Class-dif.csv", "out/Class.json", "out/Class.html"})
      EXPECT_EQ(dir.readText(file).find("nan"), std::string::npos) << file;
  }
}

// Without REF,FOCAL the first value in sort order is the reference group;
// students without a value are left out, and the command says so.
TEST(StatsCommand, DifGroupsFromTheRosterFolder) {
  TempFolder dir;
  writeClass(dir, "work/ANSWERS/Class.ANS");
  writeClassRoster(dir, "work/roster.csv");
  // No --roster is given: the roster is found in the folder, and the column is named PART although
  // the roster calls it part.
  const Result r = run("stats --export csv --dif PART --folder " + quoted(dir.path() / "work") + " Class.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The odd-numbered half of the 1500 students has no part value, so 750 are left out and the
  // command reports it on stderr with a zero status.
  EXPECT_NE(r.err.find("veltrane: dif: 750 students are in neither 'F' nor 'R' of PART"), std::string::npos) << r.err;
  const auto rows = csvLines(dir.readText("work/RESULTS/Class-dif.csv"));
  ASSERT_EQ(rows.size(), 41u);
  const auto first = cells(rows[1]);
  // Of F and R, F sorts first and so becomes the reference group.
  EXPECT_EQ(first[1] + "," + first[2] + "," + first[3], "PART,F,R");
  // Only the 750 with a value can be compared, fewer if strata of one are skipped.
  EXPECT_LE(std::stol(first[4]) + std::stol(first[5]), 750);
}

struct DifErrorCase {
  const char* name;
  const char* args;
  int status;
  const char* message;
};

class StatsDifErrors : public ::testing::TestWithParam<DifErrorCase> {};

TEST_P(StatsDifErrors, SayWhyAndWriteNothing) {
  TempFolder dir;
  writeClass(dir, "work/ANSWERS/Class.ANS");
  writeClassRoster(dir, "work/lists/roster.csv");
  const DifErrorCase& c = GetParam();
  std::string args = c.args;
  // ROSTER stands for the roster's full quoted path, which lives in work/lists and so is not found
  // by the folder lookup the NoRoster case relies on.
  if (const auto at = args.find("ROSTER"); at != std::string::npos)
    args.replace(at, 6, quoted(dir.path() / "work" / "lists" / "roster.csv"));
  const Result r = run("stats --folder " + quoted(dir.path() / "work") + " " + args + " Class.ANS", dir);
  EXPECT_EQ(r.status, c.status);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  // The results folder may not exist at all, or exist empty.
  EXPECT_TRUE(!dir.exists("work/RESULTS") || std::filesystem::is_empty(dir.path() / "work" / "RESULTS"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatsDifErrors,
    ::testing::Values(
        DifErrorCase{"OneValue", "--roster ROSTER --dif one", 1,
                     "veltrane: the roster column 'one' has 1 value among the students ('x'); DIF compares two groups"},
        DifErrorCase{"ThreeValues", "--roster ROSTER --dif three", 1,
                     "the roster column 'three' has 3 values among the students ('a', 'b', 'c')"},
        DifErrorCase{"NamedGroupAbsent", "--roster ROSTER --dif group=R,M", 1,
                     "no student has 'M' in the roster column 'group' (values: 'F', 'R')"},
        DifErrorCase{"NoSuchColumn", "--roster ROSTER --dif gender", 1,
                     "has no column 'gender' (its columns: id, group, one, three, part)"},
        DifErrorCase{"NoRoster", "--dif group", 1, "veltrane: --dif group needs a roster: there is no "},
        DifErrorCase{"NoColumnGiven", "--dif =R,F", 2, "veltrane: --dif needs a roster column"},
        DifErrorCase{"OneGroupNamed", "--dif group=R", 2, "veltrane: --dif group=R: name two groups, COLUMN=REF,FOCAL"},
        DifErrorCase{"CorrectionAlone", "--dif-no-correction", 2, "veltrane: --dif-no-correction needs --dif COLUMN"}),
    [](const auto& info) { return std::string(info.param.name); });

// Knowledge-and-judgment scoring has no right/wrong answers for the measures.
TEST(StatsCommand, MeasuresRefusedUnderKnowledgeAndJudgment) {
  TempFolder dir;
  // The 999001111 code gives knowledge-and-judgment scoring, under which each measure must be
  // refused.
  dir.writeLines("work/ANSWERS/Kj.ans", {"999001111 ABCD", "S1        ABCD", "S2        ABDD", "S3        BBCA"});
  dir.writeLines("work/PXOpt.INI", {"[AdvAnaly]", " AdvAnaly=Co alpha", "", "; end"});
  struct Case {
    const char* switches;
    const char* what;
  };
  for (const Case& c : {Case{"--rasch --cut 50", "Rasch measures are"}, Case{"--dif group", "DIF is"},
                        Case{"--cut 50", "decision consistency is"}}) {
    const Result r = run(std::string("stats ") + c.switches + " --folder " + quoted(dir.path() / "work") + " --out " +
                             quoted(dir.path() / "out") + " Kj.ans",
                         dir);
    EXPECT_EQ(r.status, 1) << c.switches;
    // The whole stderr text is compared, ending with the statement that nothing was written.
    EXPECT_EQ(r.err, std::string("veltrane: ") + c.what +
                         " not offered under knowledge-and-judgment scoring (they need right/wrong answers); nothing "
                         "was written\n")
        << c.switches;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out")) << c.switches;
  }
}

// process --export takes the same switches: the tables beside the report,
// gone again after a run without them; a DIF column the roster lacks keeps
// the report but writes no export file.
TEST(ProcessExport, PsychometricTablesBesideTheReport) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path() / "work" / "ANSWERS");
  std::filesystem::copy_file(kDemo / "206A.ANS", dir.path() / "work" / "ANSWERS" / "206A.ANS");
  std::vector<std::string> roster{"id,half"};
  {
    std::ifstream in(kDemo / "206A.ANS");
    std::string line;
    for (int i = 0; std::getline(in, line);)
      if (line.rfind("999", 0) != 0) roster.push_back(trim(line.substr(0, 10)) + "," + (i++ % 2 ? "odd" : "even"));
  }
  dir.writeLines("work/roster.csv", roster);
  const std::string folder = "process --folder " + quoted(dir.path() / "work") + " ";
  const auto results = dir.path() / "work" / "RESULTS";

  // All three measures are asked for together with two export formats.
  Result r = run(folder + "--export csv,json --rasch --dif half --cut 65 206A.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* suffix : {"-rasch-items.csv", "-rasch-scores.csv", "-dif.csv", "-consistency.csv"})
    EXPECT_NE(r.out.find((results / (std::string("OptRel") + suffix)).string() + "\n"), std::string::npos) << suffix;
  const auto doc = nlohmann::json::parse(dir.readText("work/RESULTS/OptRel.json"));
  ASSERT_EQ(doc["dif"].size(), 40u);
  EXPECT_EQ(doc["dif"][0]["reference"], "even");
  const int compared = doc["dif"][0]["n_reference"].get<int>() + doc["dif"][0]["n_focal"].get<int>();
  // The demo has 28 students; strata holding only one student are not counted.
  EXPECT_TRUE(compared > 0 && compared <= 28) << compared;  // strata of one student are skipped
  EXPECT_EQ(doc["rasch_items"].size(), 40u);
  // The default grade key's 90, 80, 70, 60 and --cut's 65.
  EXPECT_EQ(doc["consistency"].size(), 5u);

  // A run without the switches must remove the measure files and the JSON left by the previous
  // one.
  r = run(folder + "--export csv 206A.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* suffix : {"-rasch-items.csv", "-rasch-scores.csv", "-dif.csv", "-consistency.csv", ".json"})
    EXPECT_FALSE(std::filesystem::exists(results / (std::string("OptRel") + suffix))) << suffix;

  r = run(folder + "--export csv --dif gender 206A.ANS", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has no column 'gender' (its columns: id, half); no item analysis file was written"),
            std::string::npos)
      << r.err;
  // The report is still written and printed even though the export fails with status 1.
  EXPECT_EQ(r.out, (results / "OptRel.txt").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(results / "OptRel-items.csv"));

  r = run(folder + "--rasch 206A.ANS", dir);
  EXPECT_EQ(r.status, 2);
  // The measure switches without --export are a usage error.
  EXPECT_NE(r.err.find("veltrane: --rasch, --dif and --cut need --export"), std::string::npos) << r.err;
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
  // --export all prints the report and then every export file in a fixed order.
  EXPECT_EQ(r.out, (results / "OptRel.txt").string() + "\n" + (results / "OptRel-items.csv").string() + "\n" +
                       (results / "OptRel-options.csv").string() + "\n" + (results / "OptRel-students.csv").string() +
                       "\n" + (results / "OptRel.xlsx").string() + "\n" + (results / "OptRel.json").string() + "\n" +
                       (results / "OptRel.html").string() + "\n");
  const auto doc = nlohmann::json::parse(dir.readText("work/RESULTS/OptRel.json"));
  EXPECT_EQ(doc["optimize"], "Reliability");
  ASSERT_EQ(doc["stages"].size(), 6u);
  // Stage 2 keeps all 40 items and stage 5 keeps 10.
  EXPECT_TRUE(doc["stages"][1]["empty"].get<bool>());  // 40 items: no stage of 50
  EXPECT_EQ(doc["stages"][2]["items"].size(), 40u);
  EXPECT_EQ(doc["stages"][5]["items"].size(), 10u);
  EXPECT_EQ(doc["drop_table"].size(), 41u);
  // The first drop-table entry matches the whole test's reliability to within the report's three
  // decimals.
  EXPECT_NEAR(doc["drop_table"][0]["reliability"].get<double>(), doc["test"]["reliability"].get<double>(), 5e-4);
  // Each stage's reliability is the report's, as TABLE R4 prints it ("-" for an empty stage).
  const std::string report = dir.readText("work/RESULTS/OptRel.txt");
  const auto at = report.find("\nKR20:");
  ASSERT_NE(at, std::string::npos);
  // The cells run from after "KR20:" to the next CR, one per stage in stage order, split at
  // whitespace.
  std::istringstream cells(report.substr(at + 6, report.find('\r', at + 1) - at - 6));
  for (const auto& stage : doc["stages"]) {
    std::string cell;
    cells >> cell;
    // An empty stage prints "-"; the others print the reliability to three decimals.
    EXPECT_EQ(cell, stage["empty"].get<bool>() ? "-" : decimalText(stage["reliability"].get<double>(), 3))
        << "stage " << stage["stage"];
  }
  const std::string students = dir.readText("work/RESULTS/OptRel-students.csv");
  EXPECT_EQ(students.substr(0, students.find('\r')),
            "id,version,answered,raw,max,percent,grade,percent_s1,percent_s2,percent_s3,percent_s4,percent_s5");

  r = run("process " + folder + " --set Optimize=Reliability --export csv 206A.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("work/RESULTS/OptRel-items.csv"));
  // A csv-only export removes the JSON from the earlier run but keeps the item CSV.
  EXPECT_FALSE(dir.exists("work/RESULTS/OptRel.json"));
  r = run("process " + folder + " --set Optimize=Reliability 206A.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (results / "OptRel.txt").string() + "\n");
  EXPECT_TRUE(dir.exists("work/RESULTS/OptRel.txt"));
  // With no --export, none of the names the full export would write may remain.
  for (const auto& name : exportFileNames("OptRel", kExportAll)) EXPECT_FALSE(dir.exists("work/RESULTS/" + name)) << name;
}

// process --export grades: the grade files are named after the answer file,
// as stats names them, a second run numbers its own instead of replacing the
// first, and scores read as a gradebook shows them. 28 students without a
// roster: ten are named, the rest counted and listed in a file.
TEST(ProcessExport, GradesAreNamedAfterTheAnswerFileAndNeverReplaced) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path() / "work" / "ANSWERS");
  std::filesystem::copy_file(kDemo / "206A.ANS", dir.path() / "work" / "ANSWERS" / "206A.ANS");
  const std::string command = "process --folder " + quoted(dir.path() / "work") + " --export grades 206A.ANS";
  const auto results = dir.path() / "work" / "RESULTS";
  Result r = run(command, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The grade files take the answer file's name, 206A, while the report keeps OptRel.
  EXPECT_EQ(r.out, (results / "OptRel.txt").string() + "\n" + (results / "206A-grades.csv").string() + "\n" +
                       (results / "206A-moodle.csv").string() + "\n" + (results / "206A-canvas.csv").string() +
                       "\n" + (results / "206A-not-in-roster.csv").string() + "\n");
  // 28 students with no roster: ten are named on stderr and the remaining 18 are counted.
  EXPECT_NE(r.err.find(" and 18 more; all of them are in 206A-not-in-roster.csv\n"), std::string::npos) << r.err;
  const std::string grades = dir.readText("work/RESULTS/206A-grades.csv");
  // Scores never carry six trailing zero decimals.
  EXPECT_EQ(grades.find(".000000"), std::string::npos) << grades.substr(0, 200);
  std::istringstream rows(grades);
  std::string header, first;
  std::getline(rows, header);
  std::getline(rows, first);
  // The row is the ID, three empty fields, the raw score, the maximum of 40, a percent with
  // decimals only if needed and a grade letter; getline leaves the CR of the CR LF ending.
  EXPECT_TRUE(std::regex_match(first, std::regex("571872396,,,,[0-9]+,40,[0-9]+(\\.[0-9]+)?,[A-Z]\r"))) << first;

  r = run(command, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The second run writes a numbered file, and the first file must be byte for byte as before.
  EXPECT_NE(r.out.find((results / "206A-grades-2.csv").string() + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(dir.readText("work/RESULTS/206A-grades.csv"), grades);
}

}  // namespace
}  // namespace veltrane
