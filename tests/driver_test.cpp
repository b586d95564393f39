#include "pipeline/driver.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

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
    run.resultsFileName = "RDXTemp.txt";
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
  EXPECT_EQ(runSixStages(ctx), folder.results() / "OptDis.txt");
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
  EXPECT_EQ(runSixStages(ctx), folder.results() / "OptRel.txt");
  EXPECT_TRUE(dir.exists("RESULTS/OptRel.txt"));
}

TEST_F(Driver, KeepsTheWorkingNameWhenTheOldReportCannotBeRemoved) {
  // A folder in the final name's place (with content) cannot be deleted as a file.
  dir.writeText("RESULTS/OptRel.txt/held-open", "x");
  EXPECT_EQ(runSixStages(ctx), folder.results() / "RDXTemp.txt");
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

TEST(StageCaption, HasTwoBlanksBeforeStageZero) {
  EXPECT_EQ(stageCaption(0, "T"), "Scoring Slice  0 of T  with a Test Reference");
  EXPECT_EQ(stageCaption(3, "T"), "Scoring Slice  3 of T  with a Test Reference");
}

}  // namespace
}  // namespace veltrane
