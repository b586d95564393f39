// A teacher's own CSV or TSV: an ID column and one column per question,
// with or without a header; the key in a KEY row or given apart.
#include "input/import_table.h"

#include "core/text.h"

namespace veltrane::import {

// A first line whose answer fields all read as marks is data, not a header.
namespace {

bool looksLikeData(const std::vector<std::string>& fields) {
  if (!fields.empty() && equalsNoCase(trimSpace(fields[0]), "KEY")) return true;
  // "ID,1,2,3": question numbers under an ID heading.
  if (!fields.empty() && (idHeader(fields[0]) || equalsNoCase(trimSpace(fields[0]), "name"))) return false;
  for (std::size_t c = 1; c < fields.size(); ++c)
    for (char ch : trimSpace(fields[c]))
      if (optionLetter(ch, true) == '\0') return false;
  return true;
}

}  // namespace

ImportedClass readPlain(std::string_view text, const std::string& shownName, const std::optional<SeparateKey>& key) {
  Table t;
  t.shownName = shownName;
  t.rows = readRecords(text, guessDelimiter(text), shownName);
  if (t.rows.empty()) refuse(shownName, 0, "expected a header line or a first student, found an empty file");
  const bool hasHeader = !looksLikeData(t.rows.front().fields);
  if (hasHeader) {
    t.header = t.rows.front().fields;
    t.headerLine = t.rows.front().line;
    t.rows.erase(t.rows.begin());
  } else {
    // Columns are then known by number: "1" is the first question.
    t.header.push_back("ID");
    for (std::size_t c = 1; c < t.rows.front().fields.size(); ++c) t.header.push_back(std::to_string(c));
    t.headerLine = 0;
  }
  if (t.header.size() < 2) refuse(shownName, t.headerLine, "expected an ID column and question columns, found one column");
  // Spreadsheets may add empty fields at a row's end; a missing field is
  // refused, as it would move every later answer to the wrong question.
  for (auto& row : t.rows) {
    while (row.fields.size() > t.header.size() && trimSpace(row.fields.back()).empty()) row.fields.pop_back();
    if (row.fields.size() > t.header.size())
      refuse(shownName, row.line,
             "expected at most " + std::to_string(t.header.size()) + " fields as in the first line, found " +
                 std::to_string(row.fields.size()));
    if (row.fields.size() < t.header.size())
      refuse(shownName, row.line,
             "expected " + std::to_string(t.header.size()) + " fields as in the first line, found " +
                 std::to_string(row.fields.size()));
  }

  const CsvRecord* keyRow = nullptr;
  std::vector<CsvRecord> students;
  for (const auto& row : t.rows) {
    if (!equalsNoCase(trimSpace(row.fields[0]), "KEY")) {
      students.push_back(row);
      continue;
    }
    if (key) refuse(shownName, row.line, "expected the key either in a KEY row or given with --key, found both");
    if (keyRow) refuse(shownName, row.line, "expected one KEY row, found a second (the first is on line " + std::to_string(keyRow->line) + ")");
    keyRow = &row;
  }
  if (!key && !keyRow) refuse(shownName, 0, "expected a row whose ID is KEY or a key given with --key, found neither");

  ImportedClass out;
  out.format = ImportFormat::Plain;
  ImportedVersion v;
  std::vector<int> questions;
  std::vector<int> candidates;
  for (int c = 1; c < static_cast<int>(t.header.size()); ++c) candidates.push_back(c);
  if (keyRow) {
    questions = questionColumns(t, candidates, true);
    for (int c : questions) v.key += keyMark(t, *keyRow, c, true);
  } else {
    questions = keyedQuestions(t, candidates, *key, v.key);
  }
  for (const auto& row : students) {
    ImportedStudent s;
    s.line = row.line;
    s.id = trimSpace(row.fields[0]);
    for (int c : questions) s.marks += studentMark(t, row, c, true, '\0', out.severalMarks);
    v.students.push_back(std::move(s));
  }
  out.versions.push_back(std::move(v));
  needStudents(t, out);
  return out;
}

}  // namespace veltrane::import
