/*
 * Drives the process command through a scripted UI over a temporary program folder, from choosing
 * the analysis kind to a whole run. Each test writes answer files under ANSWERS and index files
 * under IAINDEX or another reference folder. It then builds a Context from an AnalysisRun, default
 * options, the folder and the UI, and calls chooseAnalysisKind or processCommand. The checks cover
 * the kind and reference chosen, the titles and messages the UI received, the files left under
 * RESULTS and the unkept flag. Scripted answers such as Cancel are queued on the UI before the
 * call that asks for them.
 */
#include "run/process.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

// Notice titles expected when two versions are combined without index files, and when one answer
// file with a reference but no index is analysed alone.
constexpr const char* kCombinedTitle = "Combined Analysis with NO Item Analysis Index Files";
constexpr const char* kOiaTitle = "One Item Analysis (OIA)";

// One row of the decision table: the selection and reference handed to chooseAnalysisKind, and the
// kind, reference name and notice titles it must produce.
struct KindCase {
  const char* name;
  std::vector<std::string> answerFiles;
  std::string reference;
  std::vector<std::string> indexFiles;  // present in IAINDEX
  AnalysisKind expectedKind;
  std::string expectedReference;
  std::vector<std::string> expectedTitles;
};

class ChooseAnalysisKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ChooseAnalysisKind, FollowsTheDecisionTable) {
  const auto& c = GetParam();
  testing::TempFolder dir;
  // Every answer file gets the same single line, so cases differ only in file names and in which
  // index files exist.
  for (const auto& f : c.answerFiles) dir.writeLines("ANSWERS/" + f, {"999000111 AB"});
  for (const auto& f : c.indexFiles) dir.writeLines("IAINDEX/" + f, {"x"});
  AnalysisRun run;
  OptionSettings options = defaultOptionSettings();
  AppFolder folder(dir.path());
  ScriptedUi ui;
  Context ctx{run, options, folder, ui};
  ASSERT_TRUE(chooseAnalysisKind(ctx, ProcessRequest{c.answerFiles, c.reference}));
  EXPECT_EQ(run.analysisKind, c.expectedKind);
  EXPECT_EQ(run.referenceName, c.expectedReference);
  EXPECT_EQ(ui.titles(), c.expectedTitles);
  EXPECT_EQ(run.answerFileCount, static_cast<int>(c.answerFiles.size()));
  // answerFiles is indexed from 1, so the first selected file sits at [1].
  EXPECT_EQ(run.answerFiles[1], c.answerFiles[0]);
}

// An empty or "none" reference makes the answer file itself the reference. Names match regardless
// of case, as 206a.iai finds 206A.IAI. With two files, one missing index is enough to fall back to
// VersionsWithoutIndex and reset the reference to the first answer file.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseAnalysisKind,
    ::testing::Values(
        KindCase{"OneFileNoReference", {"A.ANS"}, "", {"A.IAI"}, AnalysisKind::SingleVersion, "A.ANS", {}},
        KindCase{"OneFileEntryNone", {"A.ANS"}, "none", {}, AnalysisKind::SingleVersion, "A.ANS", {}},
        KindCase{"OneFileReferenceWithoutIndex", {"A.ANS"}, "A.iai", {}, AnalysisKind::SingleVersion, "A.iai",
                 {kOiaTitle}},
        KindCase{"OneFileReferenceWithIndex", {"206A.ANS"}, "206a.iai", {"206A.IAI"},
                 AnalysisKind::VersionsWithIndex, "206a.iai", {}},
        KindCase{"TwoFilesNoReference", {"A.ANS", "B.ANS"}, "", {"A.IAI", "B.IAI"},
                 AnalysisKind::VersionsWithoutIndex, "A.ANS", {kCombinedTitle}},
        KindCase{"TwoFilesReferenceOneIndexMissing", {"A.ANS", "B.ANS"}, "A.iai", {"A.IAI"},
                 AnalysisKind::VersionsWithoutIndex, "A.ANS", {kCombinedTitle}},
        KindCase{"TwoFilesReferenceAllIndexes", {"A.ANS", "B.ANS"}, "A.iai", {"a.iai", "B.IAI"},
                 AnalysisKind::VersionsWithIndex, "A.iai", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Members are built in declaration order: dir before folder, which takes its path, and run,
// options, folder and ui before ctx, which refers to them.
class ProcessCommand : public ::testing::Test {
protected:
  testing::TempFolder dir;
  AnalysisRun run;
  OptionSettings options = defaultOptionSettings();
  AppFolder folder{dir.path()};
  ScriptedUi ui;
  Context ctx{run, options, folder, ui};
  // Stays false whenever the command stops early and is true after the completed run.
  bool unkept = false;
};

TEST_F(ProcessCommand, NothingSelectedShowsMessageAndDoesNothing) {
  EXPECT_FALSE(processCommand(ctx, ProcessRequest{}, unkept).ran);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "No File Selected");
  EXPECT_EQ(ui.messages[0].text, "Please select an answer file to analyze.");
  EXPECT_FALSE(unkept);
}

TEST_F(ProcessCommand, CancelOnOneItemAnalysisEndsTheCommand) {
  dir.writeLines("ANSWERS/A.ANS", {"999000111 AB"});
  ui.answers.push_back(Answer::Cancel);
  // B.iai has no index, so the one-file notice asks with OK and Cancel, and the queued Cancel ends
  // the command before any analysis.
  EXPECT_FALSE(processCommand(ctx, ProcessRequest{{"A.ANS"}, "B.iai"}, unkept).ran);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "There is no matching item analysis index (.IAI) file.  This one answer file will be analyzed as is.");
  EXPECT_EQ(ui.messages[0].buttons, Buttons::OkCancel);
  EXPECT_FALSE(unkept);
}

TEST_F(ProcessCommand, UnformattedIsRefusedAsReferenceOfAMerge) {
  dir.writeLines("ANSWERS/206A.ANS", {"999000111 AB"});
  dir.writeLines("ANSWERS/206B.ANS", {"999000111 AB"});
  dir.writeLines("IAINDEX/206A.IAI", {"x"});
  dir.writeLines("IAINDEX/206B.IAI", {"x"});
  EXPECT_FALSE(processCommand(ctx, ProcessRequest{{"206A.ANS", "206B.ANS"}, "unformatted"}, unkept).ran);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "No Reference Index File");
  EXPECT_EQ(ui.messages[0].icon, Icon::Critical);
  // The refusal leaves no temporary RDXTemp.txt behind.
  EXPECT_FALSE(dir.exists("RESULTS/RDXTemp.txt"));
}

TEST_F(ProcessCommand, IndexFilesAreLookedForInTheChosenReferenceFolder) {
  dir.writeLines("ANSWERS/A.ANS", {"999000111 AB"});
  dir.writeLines("ANSWERS/B.ANS", {"999000111 AB"});
  dir.writeLines("elsewhere/A.IAI", {"x"});
  dir.writeLines("elsewhere/B.IAI", {"x"});
  // The index files exist only under elsewhere, so reaching VersionsWithIndex with no message
  // shows the lookup used this folder instead of IAINDEX.
  run.referenceFolder = (dir.path() / "elsewhere").string() + "/";
  ASSERT_TRUE(chooseAnalysisKind(ctx, ProcessRequest{{"A.ANS", "B.ANS"}, "A.iai"}));
  EXPECT_EQ(run.analysisKind, AnalysisKind::VersionsWithIndex);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ProcessCommand, RunsToTheFinalNameAndMarksResultsUnkept) {
  dir.writeLines("ANSWERS/Quiz.ANS", {"S01       AB", "S02       AA", "S03       BB", "999000111 AB"});
  // RESULTS is created beforehand because the report is expected there.
  std::filesystem::create_directories(folder.results());
  options.optimize = "Discrimination";
  auto outcome = processCommand(ctx, ProcessRequest{{"Quiz.ANS"}, ""}, unkept);
  EXPECT_TRUE(outcome.ran);
  // With the Discrimination optimisation the report is named OptDis.txt.
  EXPECT_EQ(outcome.report, folder.results() / "OptDis.txt");
  EXPECT_TRUE(dir.exists("RESULTS/OptDis.txt"));
  EXPECT_FALSE(dir.exists("RESULTS/RDXTemp.txt"));
  EXPECT_EQ(outcome.selectAfter, "Quiz.DOC");
  // rfind from position 0 tests only the prefix, since the title goes on with the time and date.
  EXPECT_EQ(run.runTitle.rfind("Quiz.ANS (single version)", 0), 0u);
  EXPECT_TRUE(unkept);
  EXPECT_FALSE(ui.monitorShown);
}

// The results carry what the run found and what it told the user; the
// messages still reach the window.
TEST_F(ProcessCommand, ResultsKeepTheRunsNumbersAndMessages) {
  dir.writeLines("ANSWERS/Quiz.ANS", {"S01       AB", "S02       AA", "S03       BB", "999000111 AB"});
  std::filesystem::create_directories(folder.results());
  options.advAnaly = "Answ";  // says which coefficient the key line chose, at every key preparation
  // A fixed clock makes the time and date in the title predictable.
  ctx.clock.fixedTime = "9:05:07 AM";
  ctx.clock.fixedDate = "12/13/2026";
  const ProcessOutcome outcome = processCommand(ctx, ProcessRequest{{"Quiz.ANS"}, ""}, unkept);
  ASSERT_TRUE(outcome.ran);
  const RunResults& r = outcome.results;
  // The title is the file name and kind, then the time and the date, each set off by two spaces.
  EXPECT_EQ(r.title, "Quiz.ANS (single version)  9:05:07 AM  12/13/2026");
  EXPECT_EQ(r.studentCount, 3);
  EXPECT_EQ(r.stages[0].itemCount, 2);
  EXPECT_FLOAT_EQ(r.stages[0].scores.mean, 4.0f / 3.0f);  // scores 2, 1, 1
  ASSERT_EQ(r.stages[0].students.size(), 3u);
  EXPECT_EQ(r.stages[0].students[2].sequence, 1);   // the top score, 100 %
  EXPECT_EQ(r.stages[0].students[2].percent, 100);
  // Each question is right for two of the three students, so 2 of 3 rounds to 67 whichever
  // question this is.
  EXPECT_EQ(r.stages[0].items[1].percentRight, 67);
  EXPECT_EQ(r.dropTable.front().kind, DropRow::Kind::FullTest);
  ASSERT_EQ(r.messages.size(), 2u);  // the optimisation's key preparation and stage 0's
  EXPECT_EQ(r.messages[0].title, "Reliability on Answer Key");
  EXPECT_EQ(r.messages[0].text, "999000111 Kuder-Richardson 20");
  // Both messages were also shown in the window, each under this title.
  EXPECT_EQ(ui.count("Reliability on Answer Key"), 2);
}

}  // namespace
}  // namespace veltrane
