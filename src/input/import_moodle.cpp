// A quiz platform's "Responses" download: answer texts per question, the
// right answer's text beside each, multi-select choices joined by "; ".
#include "input/import_table.h"

#include "core/text.h"

namespace veltrane::import {

ImportedClass readMoodle(const Table& t) {
  const int surname = t.column("Surname");
  const int first = t.column("First name");
  const int idNumber = t.column("ID number");
  const int email = t.column("Email address");
  const int state = t.column("State");
  // At least one of the name or ID columns must exist so that each student can be given an ID.
  if (surname < 0 && first < 0 && idNumber < 0)
    refuse(t.shownName, t.headerLine, "expected a column \"Surname\", \"First name\" or \"ID number\", found none");
  const std::vector<int> response = numberedColumns(t, "Response ");
  std::vector<int> right;
  // Each "Response n" column needs its "Right answer n"; requireColumn refuses when one is
  // missing.
  for (std::size_t n = 1; n <= response.size(); ++n) right.push_back(t.requireColumn("Right answer " + std::to_string(n)));
  if (response.empty()) refuse(t.shownName, t.headerLine, "expected a column \"Response 1\" in the header, found none");

  ImportedClass out;
  out.format = ImportFormat::Moodle;
  const std::size_t questions = response.size();
  std::vector<std::string> key(questions);
  std::vector<int> keyLine(questions, 0);
  struct Row {
    const CsvRecord* record;
    std::vector<std::string> answers;
  };
  std::vector<Row> rows;
  for (const auto& row : t.rows) {
    // The summary row whose first field is "Overall average" is skipped before its width is
    // checked.
    if (trimSpace(Table::field(row, 0)) == "Overall average") continue;
    t.checkWidth(row);
    // With a State column, only "Finished" attempts are kept; each other attempt leaves a note
    // naming its line and state.
    if (state >= 0) {
      const std::string s = trimSpace(Table::field(row, state));
      if (s != "Finished") {
        out.notes.push_back(t.shownName + ":" + std::to_string(row.line) + ": left out, its state is " + quoted(s));
        continue;
      }
    }
    Row r{&row, {}};
    for (std::size_t q = 0; q < questions; ++q) {
      const std::string keyText = Table::field(row, right[q]);
      if (trimSpace(keyText).empty() || keyText == "-") t.fail(row, right[q], "the right answer's text", keyText);
      // The first kept row fixes each question's right-answer text; any later row with a different
      // text fails and points back to that line.
      if (keyLine[q] == 0) {
        key[q] = keyText;
        keyLine[q] = row.line;
      } else if (keyText != key[q]) {
        t.fail(row, right[q], "\"" + shortened(key[q]) + "\" as on line " + std::to_string(keyLine[q]), keyText);
      }
      const std::string answer = Table::field(row, response[q]);
      // An empty response fails, while "-" is the platform's "no answer" and later becomes a blank
      // mark.
      if (answer.empty()) t.fail(row, response[q], "an answer text or \"-\"", answer);
      r.answers.push_back(answer);
    }
    rows.push_back(std::move(r));
  }
  if (rows.empty()) refuse(t.shownName, 0, "expected at least one finished attempt, found none");

  // Several choices of a multi-select question come joined by "; "; the key's
  // own text is always one answer, whatever it holds.
  auto several = [&](const std::string& answer, std::size_t q) {
    // Text equal to the key never counts as several choices, even when it holds "; ".
    return answer != key[q] && answer.find("; ") != std::string::npos;
  };
  ImportedVersion v;
  for (std::size_t q = 0; q < questions; ++q) {
    // The key's text seeds the set so it gets a letter even if no student chose it; "-" and joined
    // multi-select answers get no letter.
    std::set<std::string> texts{key[q]};
    for (const auto& r : rows)
      if (r.answers[q] != "-" && !several(r.answers[q], q)) texts.insert(r.answers[q]);
    const auto letters = lettersFor(t, response[q], texts);
    addOptionTexts(out, static_cast<int>(q) + 1, letters);
    v.key += letters.at(key[q]);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Students are built on the first question only, in rows order, so index i lines up across
      // all later questions.
      if (q == 0) {
        ImportedStudent s;
        s.line = rows[i].record->line;
        s.id = trimSpace(Table::field(*rows[i].record, idNumber));
        // Without an ID number, the ID is the joined surname and first name.
        if (s.id.empty()) s.id = joinedName(*rows[i].record, {surname, first});
        s.person.firstName = trimSpace(Table::field(*rows[i].record, first));
        s.person.lastName = trimSpace(Table::field(*rows[i].record, surname));
        s.person.email = trimSpace(Table::field(*rows[i].record, email));
        s.person.sisId = trimSpace(Table::field(*rows[i].record, idNumber));  // whole, should the ID be cut
        v.students.push_back(std::move(s));
      }
      const std::string& a = rows[i].answers[q];
      char mark = ' ';
      if (a == "-") {
        mark = ' ';
      } else if (several(a, q)) {
        // A multi-select answer becomes the single kSeveralMarks mark and is counted in
        // severalMarks.
        mark = kSeveralMarks;
        ++out.severalMarks;
      } else {
        mark = letters.at(a);
      }
      v.students[i].marks += mark;
    }
  }
  out.versions.push_back(std::move(v));
  return out;
}

}  // namespace veltrane::import
