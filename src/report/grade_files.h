// Grades for the school's gradebook, from the item analysis and the roster:
//   R-grades.csv  id,name,email,section,raw,max,percent,grade (answer-file order;
//                 numbers as a gradebook shows them: 19, 95, 12.5)
//   R-moodle.csv  ID number,Email address,<test>: the grade import of that LMS;
//                 the teacher maps one of the two identity columns to the
//                 user field of the same meaning, the grade column to a grade
//                 item whose maximum is the test's maximum
//   R-canvas.csv  Student,ID,SIS User ID,SIS Login ID,Section,<test>, then a
//                 "Points Possible" row with the maximum: that LMS's
//                 gradebook import
// Scores are the analysis's raw scores (whatever rule scored them); nothing
// here compares a mark with a key. A student whose ID the roster lacks is
// written with what is known (the ID) and named by missingFromRoster().
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "analysis/item_analysis.h"
#include "input/roster.h"

namespace veltrane {

// The roster cells of the grade files: from the roster when it has the ID,
// else only the ID.
struct GradeRow {
  std::string id;
  std::string name, firstName, lastName, email, section;
  std::string sisUserId;   // roster column sis_id, else the ID
  std::string sisLoginId;  // roster column sis_login_id or login_id
  std::string canvasId;    // roster column canvas_id
  const StudentResult* student = nullptr;
};

std::vector<GradeRow> gradeRows(const ItemAnalysis& a, const Roster* roster);
// IDs of the analysis that the roster lacks, in answer-file order (every ID
// when there is no roster).
std::vector<std::string> missingFromRoster(const ItemAnalysis& a, const Roster* roster);

// `testTitle` names the grade column of the LMS files.
void writeGradesCsv(const ItemAnalysis& a, const Roster* roster, std::ostream& out);
void writeMoodleCsv(const ItemAnalysis& a, const Roster* roster, const std::string& testTitle, std::ostream& out);
void writeCanvasCsv(const ItemAnalysis& a, const Roster* roster, const std::string& testTitle, std::ostream& out);

// A score as short as it is exact to two decimals: "12", "12.5", "12.25".
std::string scoreText(double value);

}  // namespace veltrane
