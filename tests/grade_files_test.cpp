// The gradebook files: exact headers and rows, roster lookup, students the
// roster lacks, and outside text made harmless.
#include <gtest/gtest.h>

#include <sstream>

#include "analysis/critical_r.h"
#include "report/exports.h"
#include "report/grade_files.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

// Four questions, key ABCD; raw scores 4, 3, 1.
ItemAnalysis classOfThree() {
  ItemAnalysisInput in;
  in.title = "Quiz7.ANS";
  in.itemCount = 4;
  in.scored = "1111";
  in.versionKeys = {"ABCD"};
  in.addStudent("101", 0, "ABCD");
  in.addStudent("102", 0, "ABCA");
  in.addStudent("  999", 0, "ACDA");  // not in the roster; the ID is trimmed
  in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
  GradeKey key;
  parseGradeKey(",90,70,0", key);
  in.gradeKey = key;
  return analyseItems(in);
}

Roster classRoster() {
  return parseRoster(
      "id,first_name,last_name,email,section,sis_id,sis_login_id,canvas_id,house\n"
      "101,Ann,Lee,ann@school.test,7B,S-101,alee,5501,Red\n"
      "102,=HYPERLINK(\"http://x\"),Kim,bo@school.test,7A,,,,Blue\n",
      "roster.csv");
}

template <typename W>
std::string text(W write) {
  std::ostringstream out;
  write(out);
  return out.str();
}

TEST(GradeFiles, ExactHeadersAndRows) {
  const ItemAnalysis a = classOfThree();
  const Roster r = classRoster();
  const std::string g0 = a.gradeNames[a.students[0].grade], g1 = a.gradeNames[a.students[1].grade],
                    g2 = a.gradeNames[a.students[2].grade];
  ASSERT_FALSE(g0.empty());
  EXPECT_EQ(text([&](std::ostream& o) { writeGradesCsv(a, &r, o); }),
            "id,name,email,section,raw,max,percent,grade\r\n"
            "101,Ann Lee,ann@school.test,7B,4,4,100," + g0 + "\r\n"
            "102,\"'=HYPERLINK(\"\"http://x\"\") Kim\",bo@school.test,7A,3,4,75," + g1 + "\r\n"
            "999,,,,1,4,25," + g2 + "\r\n");
  EXPECT_EQ(text([&](std::ostream& o) { writeMoodleCsv(a, &r, "Quiz 7", o); }),
            "ID number,Email address,Quiz 7\r\n"
            "S-101,ann@school.test,4\r\n"  // the school's whole ID where the roster has one
            "102,bo@school.test,3\r\n"
            "999,,1\r\n");
  EXPECT_EQ(text([&](std::ostream& o) { writeCanvasCsv(a, &r, "Quiz 7", o); }),
            "Student,ID,SIS User ID,SIS Login ID,Section,Quiz 7\r\n"
            "Points Possible,,,,,4\r\n"
            "\"Lee, Ann\",5501,S-101,alee,7B,4\r\n"
            "\"Kim, =HYPERLINK(\"\"http://x\"\")\",,102,,7A,3\r\n"
            "999,,999,,,1\r\n");
}

TEST(GradeFiles, ScoresKeepHalfPoints) {
  EXPECT_EQ(scoreText(12.0), "12");
  EXPECT_EQ(scoreText(12.5), "12.5");
  EXPECT_EQ(scoreText(0.0), "0");
  EXPECT_EQ(scoreText(7.25), "7.25");
}

// The grade files are named after the answer file and never replace earlier
// ones: a second export numbers all three. Another run's export leaves them.
TEST(GradeFiles, ExportWritesThreeFilesAndNamesStudentsMissingFromRoster) {
  testing::TempFolder dir;
  const ItemAnalysis a = classOfThree();
  const Roster r = classRoster();
  ExportExtras extras;
  extras.roster = &r;
  extras.testTitle = "Quiz7";
  extras.gradesName = "Quiz7";
  const ExportOutcome out = writeExports(a, kExportGrades | kExportJson, dir.path(), "OptRel", extras);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out.written.size(), 4u);
  EXPECT_EQ(out.written[0].filename(), "OptRel.json");
  EXPECT_EQ(out.written[1].filename(), "Quiz7-grades.csv");
  EXPECT_EQ(out.written[2].filename(), "Quiz7-moodle.csv");
  EXPECT_EQ(out.written[3].filename(), "Quiz7-canvas.csv");
  EXPECT_EQ(out.notes, (std::vector<std::string>{"1 student not in roster.csv (written with the ID only): 999"}));
  EXPECT_EQ(dir.readText("Quiz7-moodle.csv").substr(0, 29), "ID number,Email address,Quiz7");

  // Without a roster every student is written with the ID and named; one
  // taken name is enough to number all three.
  std::filesystem::remove(dir.path() / "Quiz7-grades.csv");
  const ExportOutcome bare = writeExports(a, kExportGrades, dir.path(), "OptRel");
  EXPECT_EQ(bare.notes, (std::vector<std::string>{"3 students not in roster.csv (written with the ID only): 101 102 999"}));
  ASSERT_EQ(bare.written.size(), 3u);
  EXPECT_EQ(bare.written[0].filename(), "OptRel-grades.csv");
  const ExportOutcome again = writeExports(a, kExportGrades, dir.path(), "OptRel", extras);
  ASSERT_EQ(again.written.size(), 3u);
  EXPECT_EQ(again.written[0].filename(), "Quiz7-grades-2.csv");
  EXPECT_EQ(again.written[2].filename(), "Quiz7-canvas-2.csv");

  // A run without grades removes its other formats, never grade files.
  EXPECT_TRUE(removeExports(dir.path(), "OptRel", 0).empty());
  EXPECT_FALSE(dir.exists("OptRel.json"));
  EXPECT_TRUE(dir.exists("OptRel-grades.csv"));
  EXPECT_TRUE(dir.exists("Quiz7-moodle.csv"));
}

// Many students the roster lacks: the note names ten and counts the rest,
// and the whole list goes into a file beside the grades.
TEST(GradeFiles, ALongListOfMissingStudentsIsCutAndWrittenWhole) {
  ItemAnalysisInput in;
  in.itemCount = 1;
  in.scored = "1";
  in.versionKeys = {"A"};
  std::string ids;
  for (int i = 1; i <= 13; ++i) {
    in.addStudent("S" + std::to_string(i), 0, i % 2 ? "A" : "B");
    ids += "S" + std::to_string(i) + "\r\n";
  }
  in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
  testing::TempFolder dir;
  ExportExtras extras;
  extras.gradesName = "Big";
  const ExportOutcome out = writeExports(analyseItems(in), kExportGrades, dir.path(), "Big", extras);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.notes, (std::vector<std::string>{"13 students not in roster.csv (written with the ID only): S1 S2 S3 "
                                                 "S4 S5 S6 S7 S8 S9 S10 and 3 more; all of them are in "
                                                 "Big-not-in-roster.csv"}));
  EXPECT_EQ(dir.readText("Big-not-in-roster.csv"), "id\r\n" + ids);
  ASSERT_EQ(out.written.size(), 4u);
  EXPECT_EQ(out.written[3].filename(), "Big-not-in-roster.csv");
}

TEST(GradeFiles, GradesIsAFormatOfItsOwnOutsideAll) {
  std::string error;
  EXPECT_EQ(parseExportFormats("grades", error), std::optional<unsigned>(kExportGrades));
  EXPECT_EQ(parseExportFormats("all,GRADES", error), std::optional<unsigned>(kExportAll | kExportGrades));
  EXPECT_EQ(*parseExportFormats("all", error) & kExportGrades, 0u);
}

}  // namespace
}  // namespace veltrane
