// The `veltrane` command line, run as a separate process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "command_runner.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using Result = testing::CommandResult;

// `whole`: args is the whole command, not arguments of veltrane.
Result run(const std::string& args, const testing::TempFolder& dir, bool whole = false) {
  return testing::runCommand(whole ? args : std::string(VELTRANE_BINARY) + " " + args, dir);
}

class Cli : public ::testing::Test {
protected:
  void SetUp() override {
    dir.writeLines("work/ANSWERS/Quiz.ANS", {"S01       AB", "S02       AA", "S03       BB", "999000111 AB"});
    dir.writeLines("work/ANSWERS/Quiz2.ANS", {"S04       AB", "S05       BA", "S06       BB", "999000111 AB"});
  }
  std::string folderArg() const { return "--folder '" + (dir.path() / "work").string() + "'"; }
  testing::TempFolder dir;
};

TEST_F(Cli, HelpAndVersion) {
  auto r = run("--help", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("veltrane process"), std::string::npos);
  r = run("--version", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("veltrane ", 0), 0u);
}

struct UsageCase {
  const char* name;
  const char* args;
  const char* errorText;
};

class CliUsage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, ExitsWithTwoAndOneLineError) {
  auto r = run(std::string("process ") + folderArg() + " " + GetParam().args, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(GetParam().errorText), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, CliUsage,
    ::testing::Values(UsageCase{"NoAnswerFile", "", "at least one answer file"},
                      UsageCase{"MissingAnswerFile", "Nope.ANS", "no answer file 'Nope.ANS'"},
                      UsageCase{"UnknownOption", "--colour red Quiz.ANS", "unknown option '--colour'"},
                      UsageCase{"SetWithoutEquals", "--set Optimize Quiz.ANS", "--set needs KEY=VALUE"},
                      UsageCase{"SetUnknownKey", "--set Colour=red Quiz.ANS", "unknown key 'Colour'"},
                      UsageCase{"SetWithoutValue", "Quiz.ANS --set", "--set needs KEY=VALUE"},
                      UsageCase{"FolderWithoutValue", "Quiz.ANS --reference", "--reference needs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, ProcessPrintsTheReportPathAndShowsTheKindMessageOnce) {
  auto r = run("process " + folderArg() + " --set Optimize=Discrimination quiz.ans Quiz2.ANS", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir.path() / "work" / "RESULTS" / "OptDis.txt").string() + "\n");
  EXPECT_TRUE(dir.exists("work/RESULTS/OptDis.txt"));
  const std::string title = "Combined Analysis with NO Item Analysis Index Files:";
  const auto first = r.err.find(title);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(title, first + 1), std::string::npos);
}

// An options file without GradeKey, DiscrimLevel1 and Mastery1: the run uses
// their defaults (no grade error, the 90% mastery level, the 1-10% level).
TEST_F(Cli, ProcessTakesDefaultsForKeysTheOptionsFileLacks) {
  dir.writeLines("work/PXOpt.INI", {"Optimize=Reliability", "Page1Rel=Mastery Items First", "Pages1234=1"});
  auto r = run("process " + folderArg() + " --set Optimize=Discrimination Quiz.ANS", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("GradeError"), std::string::npos) << r.err;
  const std::string report = dir.readText("work/RESULTS/OptDis.txt");
  EXPECT_NE(report.find("Mastery = 90%"), std::string::npos) << report;
  EXPECT_NE(report.find("Discrimination = 1-10%"), std::string::npos) << report;
}

// Scripts score thousands of classes: the headless commands must not pay for
// loading the GUI libraries. The dynamic loader lists every library it maps.
TEST_F(Cli, HeadlessCommandsMapNoGuiLibrary) {
  for (const std::string& args : {std::string("--version"), std::string("--help"),
                                 "process " + folderArg() + " Quiz.ANS"}) {
    const auto r = run("env LD_DEBUG=libs " + std::string(VELTRANE_BINARY) + " " + args, dir, /*whole=*/true);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_NE(r.err.find("calling init"), std::string::npos) << "LD_DEBUG gave no library list for " << args;
    EXPECT_EQ(r.err.find("libQt6"), std::string::npos) << args << " maps a Qt library";
  }
}

}  // namespace
}  // namespace veltrane
