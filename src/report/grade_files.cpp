/*
 * Turns the item analysis and an optional roster into grade CSV files. gradeRows joins each
 * student result to its roster row by trimmed ID, using a hash index built on each call. The three
 * writers format those rows with CRLF line ends. missingFromRoster uses the same index to list IDs
 * that have no row. Each GradeRow points into the analysis's students, so the rows stay valid only
 * while that analysis lives.
 */
#include "report/grade_files.h"

#include <unordered_map>

#include "core/csv_text.h"
#include "core/text.h"
#include "report/exports.h"

namespace veltrane {

namespace {

constexpr const char* kEol = "\r\n";

// Percent of the maximum k: raw 19 of k 20 gives 95, and a k of zero or less gives 0 instead of
// dividing.
double percentOf(const StudentResult& s, int k) { return k > 0 ? static_cast<double>(s.raw) / k * 100.0 : 0.0; }

// The index is keyed by the trimmed id cell. An absent roster, or one without an id column, gives
// an empty index. For a repeated ID, emplace keeps the first row. The pointers refer into
// roster->rows.
std::unordered_map<std::string, const RosterRow*> rosterIndex(const Roster* roster) {
  std::unordered_map<std::string, const RosterRow*> index;
  if (!roster) return index;
  const int c = roster->column("id");
  if (c < 0) return index;
  for (const auto& row : roster->rows) index.emplace(trimSpace(row.cells[static_cast<std::size_t>(c)]), &row);
  return index;
}

}  // namespace

std::string scoreText(double value) {
  std::string text = decimalText(value, 2);
  // Trailing zeros are cut only when there is a decimal point, so "12.50" becomes "12.5", "19.00"
  // becomes "19", and "100" keeps its zeros.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::vector<GradeRow> gradeRows(const ItemAnalysis& a, const Roster* roster) {
  const auto index = rosterIndex(roster);
  std::vector<GradeRow> rows;
  rows.reserve(a.students.size());
  for (const auto& s : a.students) {
    GradeRow g;
    g.id = trimSpace(s.id);
    g.student = &s;
    // The ID stands as the SIS user ID until the roster gives a non-empty sis_id.
    g.sisUserId = g.id;
    const auto found = index.find(g.id);
    if (found != index.end()) {
      const RosterRow& r = *found->second;
      g.name = roster->displayName(r);
      g.firstName = trimSpace(roster->cell(r, "first_name"));
      g.lastName = trimSpace(roster->cell(r, "last_name"));
      g.email = trimSpace(roster->cell(r, "email"));
      g.section = trimSpace(roster->cell(r, "section"));
      if (const std::string sis = trimSpace(roster->cell(r, "sis_id")); !sis.empty()) g.sisUserId = sis;
      g.sisLoginId = trimSpace(roster->cell(r, "sis_login_id"));
      if (g.sisLoginId.empty()) g.sisLoginId = trimSpace(roster->cell(r, "login_id"));
      g.canvasId = trimSpace(roster->cell(r, "canvas_id"));
    }
    rows.push_back(std::move(g));
  }
  return rows;
}

std::vector<std::string> missingFromRoster(const ItemAnalysis& a, const Roster* roster) {
  const auto index = rosterIndex(roster);
  std::vector<std::string> missing;
  // The same trimmed ID is both matched and reported, so an ID is not listed only because of stray
  // spaces.
  for (const auto& s : a.students)
    if (!index.count(trimSpace(s.id))) missing.push_back(trimSpace(s.id));
  return missing;
}

void writeGradesCsv(const ItemAnalysis& a, const Roster* roster, std::ostream& out) {
  out << "id,name,email,section,raw,max,percent,grade" << kEol;
  const int k = a.test.k;
  // The max column is k on every row, and the grade column indexes gradeNames by the student's
  // grade.
  for (const auto& g : gradeRows(a, roster))
    out << csvText(g.id) << ',' << csvText(g.name) << ',' << csvText(g.email) << ',' << csvText(g.section) << ','
        << scoreText(g.student->raw) << ',' << k << ',' << scoreText(percentOf(*g.student, k)) << ','
        << csvText(a.gradeNames[g.student->grade]) << kEol;
}

void writeMoodleCsv(const ItemAnalysis& a, const Roster* roster, const std::string& testTitle, std::ostream& out) {
  out << "ID number,Email address," << csvText(testTitle) << kEol;
  // The platform matches "ID number" to the user's whole ID number: the
  // roster's sis_id when the answer file holds it cut, else the ID.
  for (const auto& g : gradeRows(a, roster))
    out << csvText(g.sisUserId) << ',' << csvText(g.email) << ',' << scoreText(g.student->raw) << kEol;
}

void writeCanvasCsv(const ItemAnalysis& a, const Roster* roster, const std::string& testTitle, std::ostream& out) {
  out << "Student,ID,SIS User ID,SIS Login ID,Section," << csvText(testTitle) << kEol;
  // Five empty cells put the maximum under the test's grade column.
  out << "Points Possible,,,,," << a.test.k << kEol;
  for (const auto& g : gradeRows(a, roster)) {
    // The gradebook shows students as "Last, First".
    std::string student = g.name;
    if (!g.lastName.empty() && !g.firstName.empty()) student = g.lastName + ", " + g.firstName;
    // Without both name parts the roster's display name stays. An unmatched student, whose name is
    // empty, is shown by ID.
    if (student.empty()) student = g.id;
    out << csvText(student) << ',' << csvText(g.canvasId) << ',' << csvText(g.sisUserId) << ','
        << csvText(g.sisLoginId) << ',' << csvText(g.section) << ',' << scoreText(g.student->raw) << kEol;
  }
}

}  // namespace veltrane
