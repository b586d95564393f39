#include "input/import_readers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "core/text.h"

namespace veltrane::import {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string quoted(std::string_view s) { return s.empty() ? "an empty field" : "\"" + shortened(s) + "\""; }

// One export as a header and rows, with the helpers every reader needs.
struct Table {
  std::string shownName;
  std::vector<std::string> header;
  int headerLine = 1;
  std::vector<CsvRecord> rows;

  int column(std::string_view name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (equalsNoCase(trimSpace(header[i]), name)) return static_cast<int>(i);
    return -1;
  }
  int requireColumn(std::string_view name) const {
    const int c = column(name);
    if (c < 0) refuse(shownName, headerLine, "expected a column \"" + std::string(name) + "\" in the header, found none");
    return c;
  }
  std::string columnName(int c) const { return shortened(trimSpace(header[static_cast<std::size_t>(c)])); }
  [[noreturn]] void fail(const CsvRecord& row, int c, const std::string& expected, std::string_view found) const {
    refuse(shownName, row.line, "column \"" + columnName(c) + "\": expected " + expected + ", found " + quoted(found));
  }
  void checkWidth(const CsvRecord& row) const {
    if (row.fields.size() != header.size())
      refuse(shownName, row.line,
             "expected " + std::to_string(header.size()) + " fields as in the header on line " +
                 std::to_string(headerLine) + ", found " + std::to_string(row.fields.size()));
  }
  static std::string field(const CsvRecord& row, int c) {
    return c >= 0 && static_cast<std::size_t>(c) < row.fields.size() ? row.fields[static_cast<std::size_t>(c)]
                                                                    : std::string();
  }
};

Table tableOf(std::string_view text, const std::string& shownName, char delimiter) {
  Table t;
  t.shownName = shownName;
  t.rows = readRecords(text, delimiter, shownName);
  if (t.rows.empty()) refuse(shownName, 0, "expected a header line, found an empty file");
  t.header = t.rows.front().fields;
  t.headerLine = t.rows.front().line;
  t.rows.erase(t.rows.begin());
  return t;
}

// A letter for an option: A..J, or 1..9 for A..I where digits are allowed.
char optionLetter(char c, bool digits) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u >= 'A' && u <= 'J') return u;
  if (digits && c >= '1' && c <= '9') return static_cast<char>('A' + (c - '1'));
  return '\0';
}

std::string markExpectation(bool digits) {
  return digits ? "letters A to J, digits 1 to 9 or an empty field" : "letters A to J or an empty field";
}

// The mark of one answer field: ' ' for an empty field, the letter, or
// kSeveralMarks. `separator` is '\0' for marks run together ("BD").
char studentMark(const Table& t, const CsvRecord& row, int c, bool digits, char separator, int& several) {
  const std::string raw = Table::field(row, c);
  const std::string s = trimSpace(raw);
  if (s.empty()) return ' ';
  std::set<char> letters;
  for (char ch : s) {
    if (ch == ' ' || (separator != '\0' && ch == separator)) continue;
    const char letter = optionLetter(ch, digits);
    if (letter == '\0') t.fail(row, c, markExpectation(digits), raw);
    letters.insert(letter);
  }
  if (letters.empty()) t.fail(row, c, markExpectation(digits), raw);
  if (letters.size() == 1) return *letters.begin();
  ++several;
  return kSeveralMarks;
}

char keyMark(const Table& t, const CsvRecord& row, int c, bool digits) {
  const std::string raw = Table::field(row, c);
  const std::string s = trimSpace(raw);
  const char letter = s.size() == 1 ? optionLetter(s[0], digits) : '\0';
  if (letter == '\0') t.fail(row, c, digits ? "one key letter A to J or digit 1 to 9" : "one key letter A to J", raw);
  return letter;
}

std::string joinedName(const CsvRecord& row, std::initializer_list<int> columns) {
  std::string name;
  for (int c : columns) {
    const std::string part = trimSpace(Table::field(row, c));
    if (part.empty()) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name;
}

void needStudents(const Table& t, const ImportedClass& c) {
  for (const auto& v : c.versions)
    if (!v.students.empty()) return;
  refuse(t.shownName, 0, "expected at least one student row, found none");
}

void refuseKey(const std::optional<SeparateKey>& key, ImportFormat f) {
  if (key)
    refuse(key->shownName, 0,
           formatName(f) + " exports carry their own key; expected no key file, found one");
}

// ---------------------------------------------------------------- ZipGrade

ImportedClass readZipGrade(const Table& t) {
  const int idCol = t.requireColumn("StudentID");
  const int firstCol = t.requireColumn("FirstName");
  const int lastCol = t.requireColumn("LastName");
  const int versionCol = t.column("Key Version");
  std::vector<int> stu, key;
  for (int n = 1;; ++n) {
    const int s = t.column("Stu" + std::to_string(n));
    if (s < 0) break;
    stu.push_back(s);
    key.push_back(t.requireColumn("PriKey" + std::to_string(n)));
  }
  if (stu.empty()) refuse(t.shownName, t.headerLine, "expected a column \"Stu1\" in the header, found none");

  ImportedClass out;
  out.format = ImportFormat::ZipGrade;
  std::map<std::string, ImportedVersion> versions;
  std::map<std::string, int> keyLines;
  for (const auto& row : t.rows) {
    t.checkWidth(row);
    const std::string version = trimSpace(Table::field(row, versionCol));
    auto [it, fresh] = versions.try_emplace(version);
    ImportedVersion& v = it->second;
    std::string rowKey;
    for (int k : key) rowKey += keyMark(t, row, k, false);
    if (fresh) {
      v.name = version;
      v.key = rowKey;
      keyLines[version] = row.line;
    } else {
      for (std::size_t q = 0; q < rowKey.size(); ++q)
        if (rowKey[q] != v.key[q])
          t.fail(row, key[q],
                 "\"" + std::string(1, v.key[q]) + "\" as on line " + std::to_string(keyLines[version]) +
                     (version.empty() ? std::string() : " (the key of version " + version + ")"),
                 std::string(1, rowKey[q]));
    }
    ImportedStudent s;
    s.line = row.line;
    s.id = trimSpace(Table::field(row, idCol));
    if (s.id.empty()) s.id = joinedName(row, {firstCol, lastCol});
    for (int c : stu) s.marks += studentMark(t, row, c, false, '\0', out.severalMarks);
    v.students.push_back(std::move(s));
  }
  for (auto& [name, v] : versions) out.versions.push_back(std::move(v));
  needStudents(t, out);
  return out;
}

// ------------------------------------------------- answer texts to letters

// Letters for the distinct texts of one question in byte order; the texts
// that are not keys or answers simply never appear.
std::map<std::string, char> lettersFor(const Table& t, int column, const std::set<std::string>& texts) {
  if (static_cast<int>(texts.size()) > kMaxTexts)
    refuse(t.shownName, t.headerLine,
           "column \"" + t.columnName(column) + "\": expected at most " + std::to_string(kMaxTexts) +
               " different answer texts, found " + std::to_string(texts.size()));
  std::map<std::string, char> letters;
  char next = 'A';
  for (const auto& text : texts) letters[text] = next++;
  return letters;
}

void addOptionTexts(ImportedClass& out, int question, const std::map<std::string, char>& letters) {
  for (const auto& [text, letter] : letters) out.optionTexts.push_back(OptionText{question, letter, text});
}

// ------------------------------------------------------------------ Moodle

ImportedClass readMoodle(const Table& t) {
  const int surname = t.column("Surname");
  const int first = t.column("First name");
  const int idNumber = t.column("ID number");
  const int state = t.column("State");
  if (surname < 0 && first < 0 && idNumber < 0)
    refuse(t.shownName, t.headerLine, "expected a column \"Surname\", \"First name\" or \"ID number\", found none");
  std::vector<int> response, right;
  for (int n = 1;; ++n) {
    const int r = t.column("Response " + std::to_string(n));
    if (r < 0) break;
    response.push_back(r);
    right.push_back(t.requireColumn("Right answer " + std::to_string(n)));
  }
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
    if (trimSpace(Table::field(row, 0)) == "Overall average") continue;
    t.checkWidth(row);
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
      if (keyLine[q] == 0) {
        key[q] = keyText;
        keyLine[q] = row.line;
      } else if (keyText != key[q]) {
        t.fail(row, right[q], "\"" + shortened(key[q]) + "\" as on line " + std::to_string(keyLine[q]), keyText);
      }
      const std::string answer = Table::field(row, response[q]);
      if (answer.empty()) t.fail(row, response[q], "an answer text or \"-\"", answer);
      r.answers.push_back(answer);
    }
    rows.push_back(std::move(r));
  }
  if (rows.empty()) refuse(t.shownName, 0, "expected at least one finished attempt, found none");

  // Several choices of a multi-select question come joined by "; "; the key's
  // own text is always one answer, whatever it holds.
  auto several = [&](const std::string& answer, std::size_t q) {
    return answer != key[q] && answer.find("; ") != std::string::npos;
  };
  ImportedVersion v;
  for (std::size_t q = 0; q < questions; ++q) {
    std::set<std::string> texts{key[q]};
    for (const auto& r : rows)
      if (r.answers[q] != "-" && !several(r.answers[q], q)) texts.insert(r.answers[q]);
    const auto letters = lettersFor(t, response[q], texts);
    addOptionTexts(out, static_cast<int>(q) + 1, letters);
    v.key += letters.at(key[q]);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (q == 0) {
        ImportedStudent s;
        s.line = rows[i].record->line;
        s.id = trimSpace(Table::field(*rows[i].record, idNumber));
        if (s.id.empty()) s.id = joinedName(*rows[i].record, {surname, first});
        v.students.push_back(std::move(s));
      }
      const std::string& a = rows[i].answers[q];
      char mark = ' ';
      if (a == "-") {
        mark = ' ';
      } else if (several(a, q)) {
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

// ------------------------------------------------------------------ Canvas

bool canvasQuestionHeader(std::string_view h) {
  std::size_t i = 0;
  while (i < h.size() && std::isdigit(static_cast<unsigned char>(h[i]))) ++i;
  return i > 0 && i < h.size() && h[i] == ':';
}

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

ImportedClass readCanvas(const Table& t) {
  const int name = t.requireColumn("name");
  const int id = t.requireColumn("id");
  const int sisId = t.column("sis_id");
  std::vector<int> answerCols;
  std::vector<double> full;
  for (std::size_t c = 0; c < t.header.size(); ++c) {
    if (!canvasQuestionHeader(trimSpace(t.header[c]))) continue;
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
  for (const auto& row : t.rows) t.checkWidth(row);
  if (t.rows.empty()) refuse(t.shownName, 0, "expected at least one student row, found none");

  ImportedVersion v;
  for (const auto& row : t.rows) {
    ImportedStudent s;
    s.line = row.line;
    s.id = trimSpace(Table::field(row, sisId));
    if (s.id.empty()) s.id = trimSpace(Table::field(row, id));
    if (s.id.empty()) s.id = trimSpace(Table::field(row, name));
    v.students.push_back(std::move(s));
  }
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

// ------------------------------- sheets with the key apart: OMR, FormScanner, plain

bool idHeader(std::string_view h) {
  const std::string l = lower(trimSpace(h));
  return l == "roll" || l == "roll no" || l == "id" || l == "student id" || l == "studentid" || l == "student";
}

bool questionHeader(std::string_view h) {
  const std::string l = lower(trimSpace(h));
  if (l.size() < 2 || l[0] != 'q') return false;
  return std::all_of(l.begin() + 1, l.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The question columns of a sheet and its key. With a named key the key's
// questions (by header name, or by number among the candidates) are the
// questions, in the sheet's order; with a letter line the q<N> columns, or every
// candidate when there are none.
std::vector<int> keyedQuestions(const Table& t, const std::vector<int>& candidates, const SeparateKey& key,
                                std::string& letters) {
  std::vector<int> columns;
  if (!key.named.empty()) {
    for (std::size_t k = 0; k < key.named.size(); ++k) {
      const auto& [question, letter] = key.named[k];
      int found = -1;
      for (int c : candidates)
        if (equalsNoCase(trimSpace(t.header[static_cast<std::size_t>(c)]), question)) found = c;
      if (found < 0 && !question.empty() &&
          std::all_of(question.begin(), question.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        const std::size_t n = question.size() <= 4 ? std::stoul(question) : 0;
        if (n >= 1 && n <= candidates.size()) found = candidates[n - 1];
      }
      if (found < 0)
        refuse(key.shownName, key.namedLines[k],
               "expected a question column of " + t.shownName + ", found \"" + shortened(question) + "\"");
      if (std::find(columns.begin(), columns.end(), found) != columns.end())
        refuse(key.shownName, key.namedLines[k], "expected each question once, found \"" + shortened(question) + "\" again");
      columns.push_back(found);
    }
    // The sheet's column order is the question order, whatever the key's.
    std::vector<std::pair<int, char>> byColumn;
    for (std::size_t k = 0; k < columns.size(); ++k) byColumn.emplace_back(columns[k], key.named[k].second[0]);
    std::sort(byColumn.begin(), byColumn.end());
    columns.clear();
    letters.clear();
    for (const auto& [c, letter] : byColumn) {
      columns.push_back(c);
      letters += letter;
    }
    return columns;
  }
  for (int c : candidates)
    if (questionHeader(t.header[static_cast<std::size_t>(c)])) columns.push_back(c);
  if (columns.empty()) columns = candidates;
  if (key.letters.size() != columns.size())
    refuse(key.shownName, 0,
           "expected " + std::to_string(columns.size()) + " key letters, one per question column of " + t.shownName +
               ", found " + std::to_string(key.letters.size()));
  letters = key.letters;
  return columns;
}

ImportedClass readKeyedSheet(const Table& t, ImportFormat format, int firstCandidate, int fileCol,
                             const std::optional<SeparateKey>& key, char separator) {
  if (!key)
    refuse(t.shownName, 0, formatName(format) + " exports hold no key; expected one given with --key, found none");
  int idCol = -1;
  std::vector<int> candidates;
  for (int c = firstCandidate; c < static_cast<int>(t.header.size()); ++c) {
    if (idCol < 0 && idHeader(t.header[static_cast<std::size_t>(c)]))
      idCol = c;
    else
      candidates.push_back(c);
  }
  std::string letters;
  const std::vector<int> questions = keyedQuestions(t, candidates, *key, letters);

  ImportedClass out;
  out.format = format;
  ImportedVersion v;
  v.key = letters;
  for (const auto& row : t.rows) {
    t.checkWidth(row);
    ImportedStudent s;
    s.line = row.line;
    s.id = trimSpace(Table::field(row, idCol));
    if (s.id.empty()) {
      // The scanned image's name, without folder and extension.
      std::string file = trimSpace(Table::field(row, fileCol));
      const auto slash = file.find_last_of("/\\");
      if (slash != std::string::npos) file = file.substr(slash + 1);
      const auto dot = file.rfind('.');
      if (dot != std::string::npos && dot > 0) file.resize(dot);
      s.id = file;
    }
    for (int c : questions) s.marks += studentMark(t, row, c, false, separator, out.severalMarks);
    v.students.push_back(std::move(s));
  }
  out.versions.push_back(std::move(v));
  needStudents(t, out);
  return out;
}

// A first line whose answer fields all read as marks is data, not a header.
bool looksLikeData(const std::vector<std::string>& fields) {
  if (!fields.empty() && equalsNoCase(trimSpace(fields[0]), "KEY")) return true;
  // "ID,1,2,3": question numbers under an ID heading.
  if (!fields.empty() && (idHeader(fields[0]) || equalsNoCase(trimSpace(fields[0]), "name"))) return false;
  for (std::size_t c = 1; c < fields.size(); ++c)
    for (char ch : trimSpace(fields[c]))
      if (optionLetter(ch, true) == '\0') return false;
  return true;
}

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
  // Rows typed by hand may stop early: the missing answers are blanks.
  for (auto& row : t.rows) {
    while (row.fields.size() > t.header.size() && trimSpace(row.fields.back()).empty()) row.fields.pop_back();
    if (row.fields.size() > t.header.size())
      refuse(shownName, row.line,
             "expected at most " + std::to_string(t.header.size()) + " fields as in the first line, found " +
                 std::to_string(row.fields.size()));
    row.fields.resize(t.header.size());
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
  if (keyRow) {
    for (int c = 1; c < static_cast<int>(t.header.size()); ++c) {
      questions.push_back(c);
      v.key += keyMark(t, *keyRow, c, true);
    }
  } else {
    std::vector<int> candidates;
    for (int c = 1; c < static_cast<int>(t.header.size()); ++c) candidates.push_back(c);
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

}  // namespace

std::string formatName(ImportFormat format) {
  switch (format) {
    case ImportFormat::ZipGrade: return "zipgrade";
    case ImportFormat::Moodle: return "moodle";
    case ImportFormat::Canvas: return "canvas";
    case ImportFormat::OmrChecker: return "omrchecker";
    case ImportFormat::FormScanner: return "formscanner";
    case ImportFormat::Plain: return "plain";
  }
  return "plain";
}

std::optional<ImportFormat> formatByName(std::string_view name) {
  for (auto f : {ImportFormat::ZipGrade, ImportFormat::Moodle, ImportFormat::Canvas, ImportFormat::OmrChecker,
                 ImportFormat::FormScanner, ImportFormat::Plain})
    if (equalsNoCase(name, formatName(f))) return f;
  return std::nullopt;
}

ImportFormat detectFormat(std::string_view text) {
  const char delimiter = guessDelimiter(text);
  // Only the first line decides; a damaged rest is the reader's to refuse.
  std::string_view first = text.substr(0, std::min(text.size(), std::size_t{1} << 16));
  std::vector<std::string> header;
  try {
    const auto records = readRecords(first.substr(0, first.find_first_of("\r\n")), delimiter, "");
    if (!records.empty()) header = records.front().fields;
  } catch (const ImportError&) {
    return ImportFormat::Plain;
  }
  auto has = [&](std::string_view name) {
    return std::any_of(header.begin(), header.end(), [&](const std::string& h) { return equalsNoCase(trimSpace(h), name); });
  };
  if (has("Stu1") && has("PriKey1")) return ImportFormat::ZipGrade;
  if (has("Response 1") || (has("Surname") && has("First name"))) return ImportFormat::Moodle;
  if (has("sis_id") && has("name")) return ImportFormat::Canvas;
  if (header.size() >= 4 && equalsNoCase(trimSpace(header[0]), "file_id") && equalsNoCase(trimSpace(header[1]), "input_path"))
    return ImportFormat::OmrChecker;
  if (!header.empty() && delimiter == ';' && equalsNoCase(trimSpace(header[0]), "File name")) return ImportFormat::FormScanner;
  return ImportFormat::Plain;
}

SeparateKey readSeparateKey(std::string_view text, const std::string& shownName) {
  SeparateKey key;
  key.shownName = shownName;
  const char delimiter = guessDelimiter(text);
  const auto records = readRecords(text, delimiter, shownName);
  if (records.empty()) refuse(shownName, 0, "expected a line of key letters or \"question,answer\" lines, found an empty file");
  auto letterOf = [&](const std::string& raw, int line) {
    const std::string s = trimSpace(raw);
    const char letter = s.size() == 1 ? optionLetter(s[0], true) : '\0';
    if (letter == '\0') refuse(shownName, line, "expected one key letter A to J or digit 1 to 9, found " + quoted(raw));
    return letter;
  };
  if (records.size() == 1 && records[0].fields.size() == 1) {
    for (char c : records[0].fields[0]) {
      if (c == ' ' || c == '\t') continue;
      const char letter = optionLetter(c, true);
      if (letter == '\0')
        refuse(shownName, records[0].line, "expected key letters A to J or digits 1 to 9, found \"" + std::string(1, c) + "\"");
      key.letters += letter;
    }
    if (key.letters.empty()) refuse(shownName, records[0].line, "expected key letters, found none");
    return key;
  }
  for (const auto& r : records) {
    if (r.fields.size() != 2)
      refuse(shownName, r.line, "expected \"question,answer\" (2 fields), found " + std::to_string(r.fields.size()) + " field(s)");
    const std::string question = trimSpace(r.fields[0]);
    if (question.empty()) refuse(shownName, r.line, "expected a question name, found an empty field");
    key.named.emplace_back(question, std::string(1, letterOf(r.fields[1], r.line)));
    key.namedLines.push_back(r.line);
  }
  return key;
}

ImportedClass readExport(std::string_view text, const std::string& shownName, std::optional<ImportFormat> format,
                         const std::optional<SeparateKey>& key) {
  const ImportFormat f = format ? *format : detectFormat(text);
  switch (f) {
    case ImportFormat::ZipGrade:
      refuseKey(key, f);
      return readZipGrade(tableOf(text, shownName, guessDelimiter(text)));
    case ImportFormat::Moodle:
      refuseKey(key, f);
      return readMoodle(tableOf(text, shownName, guessDelimiter(text)));
    case ImportFormat::Canvas:
      refuseKey(key, f);
      return readCanvas(tableOf(text, shownName, guessDelimiter(text)));
    case ImportFormat::OmrChecker: {
      const Table t = tableOf(text, shownName, guessDelimiter(text));
      const int fileCol = t.requireColumn("file_id");
      const int score = t.requireColumn("score");
      return readKeyedSheet(t, f, std::max(fileCol, score) + 1, fileCol, key, '\0');
    }
    case ImportFormat::FormScanner: {
      const Table t = tableOf(text, shownName, ';');
      const int fileCol = t.requireColumn("File name");
      return readKeyedSheet(t, f, fileCol + 1, fileCol, key, '|');
    }
    case ImportFormat::Plain: return readPlain(text, shownName, key);
  }
  return readPlain(text, shownName, key);
}

}  // namespace veltrane::import
