/*
 * Splits a delimited export into a header and rows and holds what every format reader shares:
 * reading one student mark or key letter, finding question columns by the number in their header,
 * giving distinct answer texts letters, and reading scanned sheets whose key comes in a separate
 * file. tableOf comes first, since every later lookup goes by an index into its header. Problems
 * are reported through refuse with the shown name and a line, 0 for the file as a whole.
 * readKeyedSheet joins the parts: it picks the ID and question columns, has keyedQuestions order
 * them and set the key, then reads each row's marks with studentMark.
 */
#include "input/import_table.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"

namespace veltrane::import {

// Lowers byte by byte; the cast to unsigned char keeps bytes above 127 from reaching std::tolower
// as negative values, which it does not accept.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An empty field gets words instead of two quotes, so a message reads "found an empty field".
std::string quoted(std::string_view s) {
  if (s.empty()) return "an empty field";
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "\"" + text.
  std::string out = "\"";
  out += shortened(s);
  out += '"';
  return out;
}

// Header names are trimmed and compared in any case; with a repeated name the leftmost column
// wins.
int Table::column(std::string_view name) const {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (equalsNoCase(trimSpace(header[i]), name)) return static_cast<int>(i);
  return -1;
}

int Table::requireColumn(std::string_view name) const {
  const int c = column(name);
  if (c < 0) refuse(shownName, headerLine, "expected a column \"" + std::string(name) + "\" in the header, found none");
  return c;
}

// c must index the header; callers pass indices found in it, never -1.
std::string Table::columnName(int c) const { return shortened(trimSpace(header[static_cast<std::size_t>(c)])); }

void Table::fail(const CsvRecord& row, int c, const std::string& expected, std::string_view found) const {
  // A message reads, for example: column "Stu3": expected letters A to J or an empty field, found
  // "X".
  refuse(shownName, row.line, "column \"" + columnName(c) + "\": expected " + expected + ", found " + quoted(found));
}

// Readers call this on each row before reading it, so a short row is refused instead of being read
// as blanks through field.
void Table::checkWidth(const CsvRecord& row) const {
  if (row.fields.size() != header.size())
    refuse(shownName, row.line,
           "expected " + std::to_string(header.size()) + " fields as in the header on line " +
               std::to_string(headerLine) + ", found " + std::to_string(row.fields.size()));
}

// An absent optional column (-1) or a field past the end of the row reads as "", so callers need
// no checks of their own.
std::string Table::field(const CsvRecord& row, int c) {
  return c >= 0 && static_cast<std::size_t>(c) < row.fields.size() ? row.fields[static_cast<std::size_t>(c)]
                                                                  : std::string();
}

Table tableOf(std::string_view text, const std::string& shownName, char delimiter) {
  Table t;
  t.shownName = shownName;
  // The first record is the header, kept apart from the rows; headerLine is that record's own
  // line, used in messages about the header.
  t.rows = readRecords(text, delimiter, shownName);
  if (t.rows.empty()) refuse(shownName, 0, "expected a header line, found an empty file");
  t.header = t.rows.front().fields;
  t.headerLine = t.rows.front().line;
  t.rows.erase(t.rows.begin());
  return t;
}

// Letters count in any case; digits only where allowed. So 'c' gives 'C', '3' gives 'C' with
// digits and '\0' without, and '0' or 'K' always give '\0'.
char optionLetter(char c, bool digits) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u >= 'A' && u <= 'J') return u;
  if (digits && c >= '1' && c <= '9') return static_cast<char>('A' + (c - '1'));
  return '\0';
}

namespace {

std::string markExpectation(bool digits) {
  return digits ? "letters A to J, digits 1 to 9 or an empty field" : "letters A to J or an empty field";
}

}  // namespace

char studentMark(const Table& t, const CsvRecord& row, int c, bool digits, char separator, int& several) {
  const std::string raw = Table::field(row, c);
  const std::string s = trimSpace(raw);
  // A field of only spaces is a blank answer, not an error.
  if (s.empty()) return ' ';
  std::set<char> letters;
  for (char ch : s) {
    // Spaces and the separator only divide marks: "B;D" with ';' reads as B and D, while with '\0'
    // the marks stand together as "BD".
    if (ch == ' ' || (separator != '\0' && ch == separator)) continue;
    const char letter = optionLetter(ch, digits);
    if (letter == '\0') t.fail(row, c, markExpectation(digits), raw);
    // The set drops repeats, so "B;B" is the single mark B and is not counted as several.
    letters.insert(letter);
  }
  // A field of separators only, such as ";;", holds no mark and is refused.
  if (letters.empty()) t.fail(row, c, markExpectation(digits), raw);
  if (letters.size() == 1) return *letters.begin();
  // Two or more distinct letters become one kSeveralMarks and raise the caller's count.
  ++several;
  return kSeveralMarks;
}

char keyMark(const Table& t, const CsvRecord& row, int c, bool digits) {
  const std::string raw = Table::field(row, c);
  const std::string s = trimSpace(raw);
  // A key is exactly one character after trimming, so an empty key field or "AB" is refused; a key
  // is never blank or several.
  const char letter = s.size() == 1 ? optionLetter(s[0], digits) : '\0';
  if (letter == '\0') t.fail(row, c, digits ? "one key letter A to J or digit 1 to 9" : "one key letter A to J", raw);
  return letter;
}

// Empty parts are skipped, so "Ann", "" and "Lee" give "Ann Lee" with one blank, and all-empty
// parts give "".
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
  // The message starts with the key file's name, as the key is what is refused.
  if (key)
    refuse(key->shownName, 0,
           formatName(f) + " exports carry their own key; expected no key file, found one");
}

// ------------------------------------------------ question numbers in names

int questionNumber(std::string_view header) {
  // The number is the run of trailing digits; what stands before it, less trailing separators,
  // must be one of four prefixes. "Q07" gives 7, "question 12" gives 12, "q_-7" gives 7, "Score7"
  // gives -1, "q" gives -1 for lack of digits, and "Q12345" gives -1 for five digits.
  const std::string l = lower(trimSpace(header));
  // digits ends as the index where the trailing digit run starts; it stays at l.size() when there
  // is none.
  std::size_t digits = l.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(l[digits - 1]))) --digits;
  // Four digits at most: beyond them it is an identifier, not a question number.
  if (digits == l.size() || l.size() - digits > 4) return -1;
  std::string prefix = l.substr(0, digits);
  while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '_' || prefix.back() == '-' ||
                             prefix.back() == '.' || prefix.back() == '#'))
    prefix.pop_back();
  if (prefix != "" && prefix != "q" && prefix != "question" && prefix != "item") return -1;
  // At most four digits reach stoi; "q0" gives 0, which inQuestionOrder then refuses as not
  // question 1.
  return std::stoi(l.substr(digits));
}

std::vector<int> inQuestionOrder(const Table& t, std::vector<std::pair<int, int>> numberAndColumn) {
  // The stable sort keeps input order among equal numbers, so a repeat is reported at the later
  // column. Numbers 3, 1, 2 come back as the columns of 1, 2, 3; 1, 1, 2 is refused as a repeat;
  // 1, 3 is refused as question 2 missing.
  std::stable_sort(numberAndColumn.begin(), numberAndColumn.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> columns;
  for (std::size_t i = 0; i < numberAndColumn.size(); ++i) {
    const auto [number, column] = numberAndColumn[i];
    if (i > 0 && number == numberAndColumn[i - 1].first)
      refuse(t.shownName, t.headerLine,
             "column \"" + t.columnName(column) + "\": expected each question number once, found " +
                 std::to_string(number) + " again");
    // The n-th number must be n, so a list starting at 0 or 2 is refused at its first entry.
    if (number != static_cast<int>(i) + 1)
      refuse(t.shownName, t.headerLine,
             "column \"" + t.columnName(column) + "\": expected question " + std::to_string(i + 1) +
                 " next, found question " + std::to_string(number) + " (a question is missing)");
    columns.push_back(column);
  }
  return columns;
}

std::vector<int> numberedColumns(const Table& t, std::string_view prefix) {
  std::vector<std::pair<int, int>> found;
  for (std::size_t c = 0; c < t.header.size(); ++c) {
    const std::string h = trimSpace(t.header[c]);
    // Only a suffix of one to four characters is tried, so "StudentID" (six characters after
    // "Stu") is passed over by length alone and "Stu" by itself has no number.
    if (h.size() <= prefix.size() || h.size() > prefix.size() + 4 || !equalsNoCase(h.substr(0, prefix.size()), prefix))
      continue;
    const std::string number = h.substr(prefix.size());
    // The suffix must be all digits: "StuX" is passed over, not refused; no matching column at all
    // gives an empty list.
    if (std::all_of(number.begin(), number.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }))
      found.emplace_back(std::stoi(number), static_cast<int>(c));
  }
  return inQuestionOrder(t, std::move(found));
}

std::vector<int> questionColumns(const Table& t, const std::vector<int>& candidates, bool allAreQuestions) {
  std::vector<std::pair<int, int>> numbered;
  int unnumbered = -1;
  for (int c : candidates) {
    const int n = questionNumber(t.header[static_cast<std::size_t>(c)]);
    if (n >= 0)
      numbered.emplace_back(n, c);
    else if (unnumbered < 0)
      unnumbered = c;
  }
  // With no numbered candidate at all, every candidate is a question in its given order.
  if (numbered.empty()) return candidates;
  // Without allAreQuestions, unnumbered candidates beside numbered ones are dropped: "Name", "Q1",
  // "Q2" gives the Q1 and Q2 columns; with it, "Name" is refused.
  if (allAreQuestions && unnumbered >= 0)
    refuse(t.shownName, t.headerLine,
           "column \"" + t.columnName(unnumbered) +
               "\": expected a question number in its name as in the other question columns, found none");
  return inQuestionOrder(t, std::move(numbered));
}

// ------------------------------------------------------ answer texts to letters

std::map<std::string, char> lettersFor(const Table& t, int column, const std::set<std::string>& texts) {
  // Twenty-five texts use the letters A to Y; one more is refused before any letter is given.
  if (static_cast<int>(texts.size()) > kMaxTexts)
    refuse(t.shownName, t.headerLine,
           "column \"" + t.columnName(column) + "\": expected at most " + std::to_string(kMaxTexts) +
               " different answer texts, found " + std::to_string(texts.size()));
  std::map<std::string, char> letters;
  char next = 'A';
  // The set is in byte order and the letters follow it: "4", "10" and "Paris" get B, A and C,
  // since "10" sorts before "4".
  for (const auto& text : texts) letters[text] = next++;
  return letters;
}

void addOptionTexts(ImportedClass& out, int question, const std::map<std::string, char>& letters) {
  for (const auto& [text, letter] : letters) out.optionTexts.push_back(OptionText{question, letter, text});
}

// -------------------------------------------------- sheets with the key apart

bool idHeader(std::string_view h) {
  const std::string l = lower(trimSpace(h));
  // Only these whole names count after trimming and lowering; "Student Name" is not an ID header.
  return l == "roll" || l == "roll no" || l == "id" || l == "student id" || l == "studentid" || l == "student";
}

std::vector<int> keyedQuestions(const Table& t, const std::vector<int>& candidates, const SeparateKey& key,
                                std::string& letters) {
  // Not strict, so candidates without a number never stop a sheet that has numbered questions.
  std::vector<int> ordered = questionColumns(t, candidates, false);
  if (key.named.empty()) {
    // A letter line must cover the ordered columns one for one, and its letters are taken as they
    // are.
    if (key.letters.size() != ordered.size())
      refuse(key.shownName, 0,
             "expected " + std::to_string(ordered.size()) + " key letters, one per question column of " + t.shownName +
                 ", found " + std::to_string(key.letters.size()));
    letters = key.letters;
    return ordered;
  }
  // A named key's questions, found by header name or by question number.
  std::vector<int> columns;
  for (std::size_t k = 0; k < key.named.size(); ++k) {
    const auto& [question, letter] = key.named[k];
    int found = -1;
    // A match by header name is tried first, in any case.
    for (int c : candidates)
      if (equalsNoCase(trimSpace(t.header[static_cast<std::size_t>(c)]), question)) found = c;
    // Failing that, a question given as all digits is a position in the sheet's question order:
    // "3" with ordered columns 5, 6, 7 picks column 7. Only up to four digits are converted; a
    // longer number is taken as 0 and so not found.
    if (found < 0 && !question.empty() &&
        std::all_of(question.begin(), question.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      const std::size_t n = question.size() <= 4 ? std::stoul(question) : 0;
      if (n >= 1 && n <= ordered.size()) found = ordered[n - 1];
    }
    if (found < 0)
      refuse(key.shownName, key.namedLines[k],
             "expected a question column of " + t.shownName + ", found \"" + shortened(question) + "\"");
    // Two entries reaching the same column, as "Q2" and "2" can, are refused.
    if (std::find(columns.begin(), columns.end(), found) != columns.end())
      refuse(key.shownName, key.namedLines[k], "expected each question once, found \"" + shortened(question) + "\" again");
    columns.push_back(found);
  }
  // The questions go in the sheet's question order, whatever the key's: the
  // numbered columns by number, then any other by its place in the sheet.
  auto rank = [&](int c) {
    // Columns in the ordered list rank by their place in it; any other, found only by name, ranks
    // after all of them by its sheet index. With ordered columns 4 and 5, a "Bonus" column 8 ranks
    // 2 + 8 = 10.
    const auto at = std::find(ordered.begin(), ordered.end(), c);
    return at != ordered.end() ? static_cast<int>(at - ordered.begin()) : static_cast<int>(ordered.size()) + c;
  };
  std::vector<std::pair<int, std::size_t>> byRank;
  for (std::size_t k = 0; k < columns.size(); ++k) byRank.emplace_back(rank(columns[k]), k);
  std::sort(byRank.begin(), byRank.end());
  std::vector<int> sorted;
  letters.clear();
  for (const auto& ranked : byRank) {
    sorted.push_back(columns[ranked.second]);
    // Each key letter is the first character of its answer and moves with its column into sheet
    // order; sheet questions the key does not name are left out.
    letters += key.named[ranked.second].second[0];
  }
  return sorted;
}

ImportedClass readKeyedSheet(const Table& t, ImportFormat format, int firstCandidate, int fileCol,
                             const std::optional<SeparateKey>& key, char separator) {
  // These sheets hold no key, so one given apart is required.
  if (!key)
    refuse(t.shownName, 0, formatName(format) + " exports hold no key; expected one given with --key, found none");
  int idCol = -1;
  std::vector<int> candidates;
  // The first column from firstCandidate on with an ID name is the ID; every other, later ID-like
  // ones included, is a question candidate. Columns before firstCandidate are neither.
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
    // Without an ID column idCol stays -1 and the ID reads as "", so the image name is used.
    s.id = trimSpace(Table::field(row, idCol));
    if (s.id.empty()) {
      // The scanned image's name, without folder and extension.
      std::string file = trimSpace(Table::field(row, fileCol));
      // Both slash kinds cut the folder and only the last dot cuts the extension: "scans/ab12.jpg"
      // gives "ab12", "C:\x\ab.12.png" gives "ab.12", and ".hidden" is kept whole as its only dot
      // is first.
      const auto slash = file.find_last_of("/\\");
      if (slash != std::string::npos) file = file.substr(slash + 1);
      const auto dot = file.rfind('.');
      if (dot != std::string::npos && dot > 0) file.resize(dot);
      s.id = file;
    }
    // Marks here are letters only; a digit mark is refused.
    for (int c : questions) s.marks += studentMark(t, row, c, false, separator, out.severalMarks);
    v.students.push_back(std::move(s));
  }
  out.versions.push_back(std::move(v));
  // A sheet with a header and no rows is refused here.
  needStudents(t, out);
  return out;
}

}  // namespace veltrane::import
