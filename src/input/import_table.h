// What the export readers share: an export as a header and rows, the reading
// of one mark or key letter, question columns found by the number in their
// names, answer texts turned into letters, and the sheets whose key comes
// apart. Each format's reader is in its own file (import_<format>.cpp); a new
// format is a new file and a line in readExport (import_readers.cpp).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "input/import_readers.h"

namespace veltrane::import {

std::string lower(std::string_view s);
// A found field for a message: "\"text\"" cut to 40 characters, or "an empty field".
std::string quoted(std::string_view s);

// One export as a header and rows, with the helpers every reader needs.
struct Table {
  std::string shownName;
  std::vector<std::string> header;
  int headerLine = 1;  // 0 when the file has no header
  std::vector<CsvRecord> rows;

  int column(std::string_view name) const;         // -1 when absent; any case
  int requireColumn(std::string_view name) const;  // refuses when absent
  std::string columnName(int c) const;
  [[noreturn]] void fail(const CsvRecord& row, int c, const std::string& expected, std::string_view found) const;
  // Refuses a row with more or fewer fields than the header.
  void checkWidth(const CsvRecord& row) const;
  static std::string field(const CsvRecord& row, int c);  // "" beyond the row
};

// The first record is the header.
Table tableOf(std::string_view text, const std::string& shownName, char delimiter);

// A letter for an option: A..J, or 1..9 for A..I where digits are allowed; '\0' for anything else.
char optionLetter(char c, bool digits);

// The mark of one answer field: ' ' for an empty field, the letter, or
// kSeveralMarks (counted in `several`). `separator` is '\0' for marks run together ("BD").
char studentMark(const Table& t, const CsvRecord& row, int c, bool digits, char separator, int& several);
char keyMark(const Table& t, const CsvRecord& row, int c, bool digits);

// The non-empty fields of `columns`, joined by a blank.
std::string joinedName(const CsvRecord& row, std::initializer_list<int> columns);
void needStudents(const Table& t, const ImportedClass& c);
// Formats that carry their own key refuse one given apart.
void refuseKey(const std::optional<SeparateKey>& key, ImportFormat f);

// ------------------------------------------------ question numbers in names

// The question number a header names: "q7", "Q07", "Question 7", "item 7" or
// plain "7" give 7; -1 for any other header.
int questionNumber(std::string_view header);

// `columns` with their question numbers, ordered by number. The numbers must
// run 1, 2, 3 ... : a repeated or missing number is refused naming the column.
std::vector<int> inQuestionOrder(const Table& t, std::vector<std::pair<int, int>> numberAndColumn);

// The columns named exactly <prefix><number> ("Stu7", "Response 7"), by
// number as inQuestionOrder orders them; empty when there are none.
std::vector<int> numberedColumns(const Table& t, std::string_view prefix);

// The question columns among `candidates`: the ones that carry a question
// number in number order, or all of them in sheet order when none does. With
// `allAreQuestions`, a candidate without a number beside numbered ones is refused.
std::vector<int> questionColumns(const Table& t, const std::vector<int>& candidates, bool allAreQuestions);

// ------------------------------------------------------ answer texts to letters

// Letters for the distinct texts of one question in byte order; the texts
// that are not keys or answers simply never appear.
std::map<std::string, char> lettersFor(const Table& t, int column, const std::set<std::string>& texts);
void addOptionTexts(ImportedClass& out, int question, const std::map<std::string, char>& letters);

// -------------------------------------------------- sheets with the key apart

bool idHeader(std::string_view h);

// The question columns of a sheet in question order, and the key letters for
// them. A named key names its questions by header or by question number; a
// letter line gives one letter per question column.
std::vector<int> keyedQuestions(const Table& t, const std::vector<int>& candidates, const SeparateKey& key,
                                std::string& letters);

// A scanned sheet: the columns from `firstCandidate` on are the ID column and
// the question columns; the ID is else the scanned image's name in `fileCol`.
ImportedClass readKeyedSheet(const Table& t, ImportFormat format, int firstCandidate, int fileCol,
                             const std::optional<SeparateKey>& key, char separator);

// ------------------------------------------------------------- the readers

ImportedClass readZipGrade(const Table& t);
ImportedClass readMoodle(const Table& t);
ImportedClass readCanvas(const Table& t);
ImportedClass readOmrChecker(std::string_view text, const std::string& shownName, const std::optional<SeparateKey>& key);
ImportedClass readFormScanner(std::string_view text, const std::string& shownName,
                              const std::optional<SeparateKey>& key);
ImportedClass readPlain(std::string_view text, const std::string& shownName, const std::optional<SeparateKey>& key);

}  // namespace veltrane::import
