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
            "101,Ann Lee,ann@school.test,7B,4.000000,4,100.000000," + g0 + "\r\n"
            "102,\"'=HYPERLINK(\"\"http://x\"\") Kim\",bo@school.test,7A,3.000000,4,75.000000," + g1 + "\r\n"
            "999,,,,1.000000,4,25.000000," + g2 + "\r\n");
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

TEST(GradeFiles, ExportWritesThreeFilesAndNamesStudentsMissingFromRoster) {
  testing::TempFolder dir;
  const ItemAnalysis a = classOfThree();
  const Roster r = classRoster();
  ExportExtras extras;
  extras.roster = &r;
  extras.testTitle = "Quiz7";
  const ExportOutcome out = writeExports(a, kExportGrades, dir.path(), "OptRel", extras);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out.written.size(), 3u);
  EXPECT_EQ(out.written[0].filename(), "OptRel-grades.csv");
  EXPECT_EQ(out.written[1].filename(), "OptRel-moodle.csv");
  EXPECT_EQ(out.written[2].filename(), "OptRel-canvas.csv");
  EXPECT_EQ(out.notes, (std::vector<std::string>{"1 student not in roster.csv (written with the ID only): 999"}));
  EXPECT_EQ(dir.readText("OptRel-moodle.csv").substr(0, 29), "ID number,Email address,Quiz7");

  // Without a roster every student is written with the ID and named.
  const ExportOutcome bare = writeExports(a, kExportGrades, dir.path(), "OptRel");
  EXPECT_EQ(bare.notes, (std::vector<std::string>{"3 students not in roster.csv (written with the ID only): 101 102 999"}));
  EXPECT_EQ(dir.readText("OptRel-canvas.csv").substr(0, 53), "Student,ID,SIS User ID,SIS Login ID,Section,OptRel\r\nP");

  // A run without grades removes them with the other formats it did not write.
  EXPECT_TRUE(removeExports(dir.path(), "OptRel", kExportCsv).empty());
  EXPECT_FALSE(dir.exists("OptRel-grades.csv"));
  EXPECT_FALSE(dir.exists("OptRel-canvas.csv"));
}

TEST(GradeFiles, GradesIsAFormatOfItsOwnOutsideAll) {
  std::string error;
  EXPECT_EQ(parseExportFormats("grades", error), std::optional<unsigned>(kExportGrades));
  EXPECT_EQ(parseExportFormats("all,GRADES", error), std::optional<unsigned>(kExportAll | kExportGrades));
  EXPECT_EQ(*parseExportFormats("all", error) & kExportGrades, 0u);
}

}  // namespace
}  // namespace veltrane
