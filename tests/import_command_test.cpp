// `veltrane import` and `veltrane process` given an export, run as a separate process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "command_runner.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

// These are the fixture exports used by the roster, Moodle and ZipGrade tests.
const std::string kData = std::string(VELTRANE_TEST_DATA) + "/import";

using Result = testing::CommandResult;

// Each test gets a fresh temporary folder with a plain.csv export and an empty work folder.
// Commands run from that folder, so relative export paths resolve inside it.
class ImportCommand : public ::testing::Test {
protected:
  void SetUp() override {
    // This is a typed sheet with a header, a KEY row of A, B, C, and four students; S4 leaves Q2
    // blank.
    dir.writeText("plain.csv", "ID,Q1,Q2,Q3\nKEY,A,B,C\nS1,A,B,C\nS2,A,C,C\nS3,B,B,C\nS4,A,,D\n");
    std::filesystem::create_directories(dir.path() / "work");
  }
  // The args are pasted into the shell line unquoted, so paths that may contain spaces must carry
  // their own quotes, as the kData paths do.
  Result run(const std::string& args) {
    return testing::runCommand("cd '" + dir.path().string() + "' && " + VELTRANE_BINARY + " " + args, dir);
  }
  testing::TempFolder dir;
};

// The written file shows the layout: a 999000111 key line, a 999000222 line, then each student ID
// padded to ten columns followed by the marks, with a blank kept as a space and CRLF line ends.
// Stdout lists only the file name.
TEST_F(ImportCommand, WritesPrintsNamesAndReplacesOnlyWithForce) {
  auto r = run("import --folder work plain.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "plain.ANS\n");
  const std::string written = dir.readText("work/ANSWERS/plain.ANS");
  EXPECT_EQ(written, "999000111 ABC\r\n999000222 AAA\r\nS1        ABC\r\nS2        ACC\r\nS3        BBC\r\nS4        A D\r\n");

  // A different export with the same stem maps to the same plain.ANS. Without --force the import
  // must exit 1 and leave the earlier file byte for byte.
  dir.writeText("plain.csv", "ID,Q1\nKEY,A\nS9,A\n");
  r = run("import --folder work plain.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("plain.ANS exists; --force replaces it"), std::string::npos) << r.err;
  EXPECT_EQ(dir.readText("work/ANSWERS/plain.ANS"), written);

  r = run("import --folder work --force plain.csv");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.readText("work/ANSWERS/plain.ANS"), "999000111 A\r\n999000222 A\r\nS9        A\r\n");
}

// bad.csv has no KEY row, and the whole batch fails before anything is written, so even the valid
// plain.csv produces no ANSWERS folder.
TEST_F(ImportCommand, OneBadFileOfSeveralWritesNothing) {
  dir.writeText("bad.csv", "ID,Q1\nS1,A\n");
  const auto r = run("import --folder work plain.csv bad.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "veltrane import: bad.csv: expected a row whose ID is KEY or a key given with --key, found neither\n");
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(dir.exists("work/ANSWERS"));
}

// The cases are: no export, an unknown format, an unknown option, --key without its value, and a
// missing folder. All must exit 2 with the help hint and create nothing.
TEST_F(ImportCommand, UsageErrorsExitTwo) {
  for (const char* args : {"import --folder work", "import --folder work --format sheets plain.csv",
                           "import --folder work --colour red plain.csv", "import --folder work plain.csv --key",
                           "import --folder nowhere plain.csv"}) {
    const auto r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("Try 'veltrane --help'"), std::string::npos) << args;
  }
  EXPECT_FALSE(dir.exists("work/ANSWERS"));
}

TEST_F(ImportCommand, FormatOverridesTheDetection) {
  const auto r = run("import --folder work --format MOODLE plain.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "veltrane import: plain.csv:1: expected a column \"Surname\", \"First name\" or \"ID number\", "
                   "found none\n");
}

// process prints the report path. Repeating the same import reuses the answer file, but an
// existing file with different content stops the run with status 1 and is left unchanged.
TEST_F(ImportCommand, ProcessImportsAnExportGivenByPathAndKeepsWhatDiffers) {
  auto r = run("process --folder work plain.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir.path() / "work" / "RESULTS" / "OptRel.txt").string() + "\n");
  EXPECT_TRUE(dir.exists("work/ANSWERS/plain.ANS"));

  r = run("process --folder work plain.csv");  // the same import again: used as it is
  EXPECT_EQ(r.status, 0) << r.err;

  dir.writeText("work/ANSWERS/plain.ANS", "999000111 ABC\r\nS1        ABC\r\nS2        ABC\r\n");
  r = run("process --folder work plain.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("plain.ANS exists and differs from the import of plain.csv"), std::string::npos) << r.err;
  EXPECT_EQ(dir.readText("work/ANSWERS/plain.ANS"), "999000111 ABC\r\nS1        ABC\r\nS2        ABC\r\n");
}

// What an export says of the students goes into roster.csv: new IDs are
// added, known fields filled or updated, nothing removed or blanked, and the
// import says what changed.
TEST_F(ImportCommand, ImportsFillTheRosterAddingAndUpdatingNeverDeleting) {
  // In this starting roster, S-1001 and S-1003 appear in the Canvas export and X9 does not; S-1003
  // has no name.
  dir.writeLines("work/roster.csv", {"id,name,email,house", "S-1001,Ann Lee,old@x.test,Red", "X9,Zed,zed@x.test,Blue",
                                     "S-1003,,c@x.test,Green"});
  auto r = run("import --folder work '" + kData + "/canvas/canvas.csv'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string roster = dir.readText("work/roster.csv");
  EXPECT_EQ(roster,
            "id,name,email,house,section,canvas_id\r\n"
            "S-1001,Ann Lee,old@x.test,Red,Period 1,5001\r\n"
            "X9,Zed,zed@x.test,Blue,,\r\n"
            "S-1003,Cleo Park,c@x.test,Green,Period 1,5003\r\n"
            "5002,Bo Kim,,,Period 1,5002\r\n"
            "S-1004,Dev Rao,,,Period 1,5004\r\n"
            "S-1005,Eun Cho,,,Period 1,5005\r\n");
  // Three new IDs are added. S-1001 gains a section and canvas_id, and S-1003 also gains its name,
  // which makes two updated; X9 only gets empty new columns.
  EXPECT_NE(r.err.find("veltrane import: roster.csv: 3 students added, 2 updated\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("veltrane import: roster.csv: updated S-1003: name, section, canvas_id\n"), std::string::npos);
  EXPECT_NE(r.err.find("veltrane import: roster.csv: added 5002 (Bo Kim)\n"), std::string::npos);

  // The same export again changes nothing and says nothing of the roster.
  r = run("import --folder work --force '" + kData + "/canvas/canvas.csv'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("roster.csv"), std::string::npos) << r.err;
  EXPECT_EQ(dir.readText("work/roster.csv"), roster);

  // A school ID longer than the answer file's 9 columns: the roster maps the
  // cut ID to the whole one. process imports (and fills the roster) too.
  dir.writeText("long.csv", "name,id,sis_id,section,\"7: Pick one\",1.0\nLia Moss,88,SCH-0001234,P2,Mars,1.0\n");
  r = run("process --folder work long.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(dir.readText("work/roster.csv").find("\r\nSCH-00012,Lia Moss,,,P2,88,SCH-0001234\r\n"), std::string::npos)
      << dir.readText("work/roster.csv");
  EXPECT_NE(dir.readText("work/roster.csv").find("\r\nX9,Zed,zed@x.test,Blue,,,\r\n"), std::string::npos);
}

// A roster the program cannot read is left exactly as it is; the answers are
// still imported, and the message says why the names are not in it.
TEST_F(ImportCommand, ARosterThatCannotBeReadIsLeftAsItIs) {
  const std::string broken = "id,name\nS1,Ann\nS1,Bo\n";
  dir.writeText("work/roster.csv", broken);
  const auto r = run("import --folder work '" + kData + "/moodle/moodle.csv'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("work/ANSWERS/moodle.ANS"));
  EXPECT_EQ(dir.readText("work/roster.csv"), broken);
  EXPECT_NE(r.err.find("roster.csv:3: duplicate ID \"S1\", also on line 2 (the roster is left as it was"),
            std::string::npos)
      << r.err;
}

// The ZipGrade quiz has two key versions, so process writes one answer file per version and
// analyses them together in a single Discrimination report, OptDis.txt.
TEST_F(ImportCommand, ProcessRunsTheVersionsOfAnExportTogether) {
  const auto r = run("process --folder work --set Optimize=Discrimination '" + kData + "/zipgrade/quiz.csv'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Combined Analysis with NO Item Analysis Index Files"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.exists("work/ANSWERS/quiz_A.ANS"));
  EXPECT_TRUE(dir.exists("work/ANSWERS/quiz_B.ANS"));
  EXPECT_TRUE(dir.exists("work/RESULTS/OptDis.txt"));
}

// stats reads an export as process does; a version export gives one class.
TEST_F(ImportCommand, StatsAnalysesAnExportGivenByPath) {
  // The item row "1,A,4," shows that item 1 has key A and four students were counted for it.
  auto r = run("stats --folder work --export csv plain.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("work/ANSWERS/plain.ANS"));
  const std::string items = dir.readText("work/RESULTS/plain-items.csv");
  EXPECT_EQ(items.rfind("item,key,n,p,", 0), 0u) << items;
  EXPECT_NE(items.find("\r\n1,A,4,"), std::string::npos) << items;  // four students, key A
  r = run("stats --folder work --export csv '" + kData + "/zipgrade/quiz.csv'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("work/RESULTS/quiz_A-items.csv"));
  // A missing export only has to fail with a nonzero status; the exact code is not pinned.
  r = run("stats --folder work --export csv missing.csv");
  EXPECT_NE(r.status, 0);
}

}  // namespace
}  // namespace veltrane
