// A learning platform's classic quiz "Student Analysis": per question an
// "<id>: <question>" answer-text column, then its points. The ids are item
// ids, not question numbers: the columns' order is the question order.
#include "input/import_table.h"

#include <cctype>
#include <cstdlib>

#include "core/text.h"

namespace veltrane::import {

namespace {

// A question header is one or more ASCII digits followed directly by a colon: "123: Capital?"
// matches, while "123", ": x" and "abc: x" do not.
bool canvasQuestionHeader(std::string_view h) {
  std::size_t i = 0;
  while (i < h.size() && std::isdigit(static_cast<unsigned char>(h[i]))) ++i;
  return i > 0 && i < h.size() && h[i] == ':';
}

// A blank field reads as 0 points and succeeds; otherwise the whole trimmed text must parse, so
// "2.5" gives 2.5 but "2.5 pts" fails.
bool parsePoints(const std::string& text, double& value) {
  const std::string s = trimSpace(text);
  if (s.empty()) {
    value = 0.0;
    return true;
  }
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && value == value;  // not NaN
}

}  // namespace

// Only "name" and "id" are required; "sis_id" and "section" may be absent. Each question is an
// answer column whose points sit in the next column.
ImportedClass readCanvas(const Table& t) {
  const int name = t.requireColumn("name");
  const int id = t.requireColumn("id");
  const int sisId = t.column("sis_id");
  const int section = t.column("section");
  std::vector<int> answerCols;
  std::vector<double> full;
  for (std::size_t c = 0; c < t.header.size(); ++c) {
    if (!canvasQuestionHeader(trimSpace(t.header[c]))) continue;
    // The points possible sit in the header cell after each question: "12: Capital?" followed by
    // "1.0" gives full[q] = 1.0. A missing, unreadable, zero or negative value refuses the import.
    const int pointsCol = static_cast<int>(c) + 1;
    double points = 0.0;
    if (static_cast<std::size_t>(pointsCol) >= t.header.size() ||
        !parsePoints(t.header[static_cast<std::size_t>(pointsCol)], points) || !(points > 0.0))
      refuse(t.shownName, t.headerLine,
             "column \"" + t.columnName(static_cast<int>(c)) +
                 "\": expected the question's points possible in the next column, found " +
                 quoted(static_cast<std::size_t>(pointsCol) < t.header.size()
                            ? t.header[static_cast<std::size_t>(pointsCol)]
                            : std::string()));
    answerCols.push_back(static_cast<int>(c));
    full.push_back(points);
    ++c;  // the points column is not a question, whatever its header
  }
  if (answerCols.empty())
    refuse(t.shownName, t.headerLine, "expected question columns (\"<id>: <question text>\"), found none");

  ImportedClass out;
  out.format = ImportFormat::Canvas;
  // Every row's width is checked before any student is built, so one short row refuses the whole
  // file.
  for (const auto& row : t.rows) t.checkWidth(row);
  if (t.rows.empty()) refuse(t.shownName, 0, "expected at least one student row, found none");

  ImportedVersion v;
  for (const auto& row : t.rows) {
    ImportedStudent s;
    s.line = row.line;
    // The student's ID is the sis_id, then the platform id when that is blank, then the name when
    // both are blank.
    s.id = trimSpace(Table::field(row, sisId));
    if (s.id.empty()) s.id = trimSpace(Table::field(row, id));
    if (s.id.empty()) s.id = trimSpace(Table::field(row, name));
    s.person.name = trimSpace(Table::field(row, name));
    s.person.sisId = trimSpace(Table::field(row, sisId));
    s.person.canvasId = trimSpace(Table::field(row, id));
    s.person.section = trimSpace(Table::field(row, section));
    v.students.push_back(std::move(s));
  }
  // For each question, the key is the single answer text that earned full points. A second,
  // different full-point text fails its row, and blank answers are neither collected nor keyed.
  for (std::size_t q = 0; q < answerCols.size(); ++q) {
    const int a = answerCols[q];
    std::set<std::string> texts;
    std::string key;
    int keyLine = 0;
    for (const auto& row : t.rows) {
      const std::string answer = Table::field(row, a);
      double points = 0.0;
      if (!parsePoints(Table::field(row, a + 1), points))
        t.fail(row, a + 1, "the points of \"" + t.columnName(a) + "\"", Table::field(row, a + 1));
      if (answer.empty()) continue;
      texts.insert(answer);
      // Full points, allowing for the rounding of a printed decimal.
      if (points < full[q] - 1e-6) continue;
      // Row lines start from 1, so keyLine 0 means no full-point answer has been seen yet.
      if (keyLine == 0) {
        key = answer;
        keyLine = row.line;
      } else if (answer != key) {
        t.fail(row, a, "one answer text with full points, as \"" + shortened(key) + "\" on line " +
                           std::to_string(keyLine), answer);
      }
    }
    if (keyLine == 0)
      refuse(t.shownName, 0,
             "column \"" + t.columnName(a) + "\": expected an answer that earned full points, found none, so its key is unknown");
    // Every distinct text gets a letter; the key and each answer are looked up in that map.
    // Students were pushed in t.rows order, so row i and student i are the same person.
    const auto letters = lettersFor(t, a, texts);
    addOptionTexts(out, static_cast<int>(q) + 1, letters);
    v.key += letters.at(key);
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
      const std::string answer = Table::field(t.rows[i], a);
      v.students[i].marks += answer.empty() ? ' ' : letters.at(answer);
    }
  }
  out.versions.push_back(std::move(v));
  return out;
}

}  // namespace veltrane::import
