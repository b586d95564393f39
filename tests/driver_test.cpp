#include "run/driver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/program_end.h"
#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

// A run as the intake leaves it: three students and a key of two items.
class Driver : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(folder.results());
    run.answerFiles = {"", "Quiz.ANS"};
    run.answerFileCount = 1;
    run.answerLines = {"", "S01       AB", "S02       AA", "S03       BB", "999000111 AB", ""};
    run.keyLineIndex = 4;
    run.versionKeys = {"", "3   999000111 AB"};
    run.runTitle = "Quiz.ANS (single version)";
  }
  testing::TempFolder dir;
  AnalysisRun run;
  OptionSettings options = defaultOptionSettings();
  AppFolder folder{dir.path()};
  ScriptedUi ui;
  Context ctx{run, options, folder, ui};
};

TEST_F(Driver, ShowsSixStageCaptionsAndReplacesTheOldReport) {
  options.optimize = "Discrimination";
  dir.writeText("RESULTS/OptDis.txt", "old report");
  EXPECT_EQ(runSixStages(ctx).report, folder.results() / "OptDis.txt");
  std::vector<std::string> captions;
  for (const auto& h : ui.monitorHistory)
    if (h.rfind("0:Scoring Slice", 0) == 0) captions.push_back(h.substr(2));
  ASSERT_EQ(captions.size(), 6u);
  EXPECT_EQ(captions[0], "Scoring Slice  0 of Quiz.ANS (single version)  with a Test Reference");
  EXPECT_EQ(captions[5].substr(0, 16), "Scoring Slice  5");
  EXPECT_NE(dir.readText("RESULTS/OptDis.txt"), "old report");
  EXPECT_FALSE(dir.exists("RESULTS/RDXTemp.txt"));
}

TEST_F(Driver, PagesOneStillTakesTheFinalName) {
  options.pages1234 = "1";
  EXPECT_EQ(runSixStages(ctx).report, folder.results() / "OptRel.txt");
  EXPECT_TRUE(dir.exists("RESULTS/OptRel.txt"));
}

TEST_F(Driver, KeepsTheWorkingNameWhenTheOldReportCannotBeRemoved) {
  // A folder in the final name's place (with content) cannot be deleted as a file.
  dir.writeText("RESULTS/OptRel.txt/held-open", "x");
  EXPECT_EQ(runSixStages(ctx).report, folder.results() / "RDXTemp.txt");
  EXPECT_TRUE(dir.exists("RESULTS/RDXTemp.txt"));
  EXPECT_TRUE(dir.exists("RESULTS/OptRel.txt/held-open"));
}

// The report is appended to in Reliability mode; what an interrupted run left
// under the working name must not end up in it.
TEST_F(Driver, LeftOverWorkingFileDoesNotLeakIntoTheReport) {
  dir.writeText("RESULTS/RDXTemp.txt", "LEFT OVER\r\n");
  runSixStages(ctx);
  EXPECT_EQ(dir.readText("RESULTS/OptRel.txt").find("LEFT OVER"), std::string::npos);
}

// 25 questions, a weight line that leaves question 3 unscored: the 24-item
// test has empty 50/40/30 stages, and every item line that stage 0 scored
// gets their dashes, question 25 included, so TABLE R3 lists all 24.
TEST_F(Driver, EmptyReliabilityStagesDashEveryScoredItemLine) {
  options.optimize = "Reliability";
  options.page1Rel = "All Items In Order";
  const std::string key = "ABCDABCDABCDABCDABCDABCDA";
  run.answerLines = {""};
  unsigned state = 7;
  for (int s = 1; s <= 30; ++s) {
    std::string marks = key;
    for (char& m : marks) {
      state = state * 1103515245u + 12345u;
      if ((state >> 16) % 100 < static_cast<unsigned>(10 + 2 * s)) m = "ABCD"[(state >> 8) % 4];
    }
    run.answerLines.push_back("S" + std::to_string(100 + s) + "      " + marks);
  }
  run.keyLineIndex = 31;
  run.answerLines.push_back("999000111 " + key);
  run.answerLines.push_back("999000222 AAGAAAAAAAAAAAAAAAAAAAAAA");
  run.versionKeys = {"", "30  999000111 " + key};
  const auto report = runSixStages(ctx).report;
  std::vector<std::string> lines;
  ASSERT_TRUE(readTextLines(report, lines));
  auto heading = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.find("[TABLE R3]") != std::string::npos; });
  ASSERT_NE(heading, lines.end());
  std::vector<int> listed;
  for (auto it = heading + 5; it != lines.end() && it->front() != '-'; ++it) listed.push_back(std::stoi(it->substr(0, 3)));
  std::vector<int> expected;
  for (int item = 1; item <= 25; ++item)
    if (item != 3) expected.push_back(item);
  EXPECT_EQ(listed, expected);
}

// The title is stamped once: in Reliability mode before stage 0, in
// Discrimination mode once stage 0's statistics are known.
TEST_F(Driver, TitleIsStampedOnce) {
  ctx.clock.fixedTime = "9:05:07 AM";
  ctx.clock.fixedDate = "12/13/2026";
  const std::string stamped = "Quiz.ANS (single version)  9:05:07 AM  12/13/2026";
  for (const char* mode : {"Reliability", "Discrimination"}) {
    options.optimize = mode;
    ui.monitorHistory.clear();
    const StagesOutcome outcome = runSixStages(ctx);
    EXPECT_EQ(outcome.results.title, stamped) << mode;
    std::vector<std::string> captions;
    for (const auto& h : ui.monitorHistory)
      if (h.rfind("0:Scoring Slice", 0) == 0) captions.push_back(h.substr(2));
    ASSERT_EQ(captions.size(), 6u) << mode;
    const bool reliability = options.reliabilityMode();
    EXPECT_EQ(captions[0], stageCaption(0, reliability ? stamped : "Quiz.ANS (single version)")) << mode;
    EXPECT_EQ(captions[5], stageCaption(5, stamped)) << mode;
    std::vector<std::string> lines;
    ASSERT_TRUE(readTextLines(outcome.report, lines));
    int titled = 0;
    for (const auto& line : lines) titled += line.find(stamped + "  [TABLE") != std::string::npos;
    EXPECT_GE(titled, 4) << mode;
  }
}

// A report that cannot be written is not passed over: the program ends after
// the "StatError1" message, and no file is left under either name.
TEST_F(Driver, UnwritableReportEndsTheProgram) {
  for (const char* mode : {"Reliability", "Discrimination"}) {
    options.optimize = mode;
    std::filesystem::remove_all(folder.results());
    std::filesystem::create_directories(ctx.resultsPath());  // a folder where the file should be
    ui.messages.clear();
    EXPECT_THROW(runSixStages(ctx), ProgramEnd) << mode;
    ASSERT_FALSE(ui.messages.empty()) << mode;
    EXPECT_EQ(ui.messages.back().title, "Error");
    EXPECT_EQ(ui.messages.back().text, "Error  21  Is a directory  StatError1\r\n\r\n");
    EXPECT_EQ(ui.messages.back().icon, Icon::Critical);
    EXPECT_FALSE(dir.exists(std::string("RESULTS/") + finalResultsName(options))) << mode;
  }
}

TEST(StageCaption, HasTwoBlanksBeforeStageZero) {
  EXPECT_EQ(stageCaption(0, "T"), "Scoring Slice  0 of T  with a Test Reference");
  EXPECT_EQ(stageCaption(3, "T"), "Scoring Slice  3 of T  with a Test Reference");
}

}  // namespace
}  // namespace veltrane
