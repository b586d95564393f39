#include "input/import_csv.h"

#include "core/encoding.h"

namespace veltrane::import {

void refuse(const std::string& shownName, int line, const std::string& what) {
  throw ImportError{shownName + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what};
}

namespace {

// The byte-order mark is dropped only at the very start of the text.
std::string_view withoutBom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace

char guessDelimiter(std::string_view text) {
  text = withoutBom(text);
  // Only the first line decides: "a;b;c" gives ';', "a;b,c" gives ',', and a tab anywhere in it
  // wins.
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  if (first.find('\t') != std::string_view::npos) return '\t';
  if (first.find(';') != std::string_view::npos && first.find(',') == std::string_view::npos) return ';';
  return ',';
}

std::vector<CsvRecord> readRecords(std::string_view text, char delimiter, const std::string& shownName) {
  // UTF-16 is detected by its byte-order mark on the raw bytes, before any conversion could hide
  // it.
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")
    refuse(shownName, 0, "expected a UTF-8 or ASCII text file, found UTF-16 (save it as CSV UTF-8)");
  // Exports saved on older systems come in Windows-1252: read as UTF-8 from here on.
  const std::string utf8 = textAsUtf8(withoutBom(text));
  // From here on `text` views `utf8`, which lives until the function returns.
  text = utf8;

  std::vector<CsvRecord> records;
  CsvRecord record;
  std::string field;
  int line = 1;
  bool recordStarted = false;  // any character of the record seen
  std::size_t i = 0;
  // Pushes the pending field and drops a record that is one empty field, i.e. a blank line; a line
  // holding only "," gives two empty fields and is kept.
  auto endRecord = [&] {
    record.fields.push_back(std::move(field));
    field.clear();
    const bool empty = record.fields.size() == 1 && record.fields[0].empty();
    if (!empty) records.push_back(std::move(record));
    record = CsvRecord{};
    recordStarted = false;
  };
  auto lineEnd = [&](std::size_t at) -> std::size_t {  // length of a line end at `at`, 0 when none
    if (text[at] == '\n') return 1;
    if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    return 0;
  };

  while (i < text.size()) {
    if (!recordStarted) {
      record.line = line;
      recordStarted = true;
    }
    const char c = text[i];
    if (c == '\0') refuse(shownName, line, "expected text, found binary data (a NUL byte)");
    // A quote opens a quoted field only as the field's first character, so in ab"c the quote is
    // kept literally. Inside, "" is one quote, and each line end becomes "\n" and advances `line`,
    // keeping later records' line numbers right.
    if (c == '"' && field.empty()) {
      const int quoteLine = line;
      ++i;
      while (true) {
        if (i >= text.size()) refuse(shownName, quoteLine, "expected a closing quote for the field opened here");
        const char q = text[i];
        if (q == '\0') refuse(shownName, line, "expected text, found binary data (a NUL byte)");
        if (q == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (const std::size_t n = lineEnd(i)) {
          field += '\n';
          i += n;
          ++line;
          continue;
        }
        field += q;
        ++i;
      }
      // After a closing quote only a delimiter, a line end or the end of the text may follow:
      // "ab"x is refused.
      if (i < text.size() && text[i] != delimiter && lineEnd(i) == 0)
        refuse(shownName, line,
               std::string("expected a delimiter or the line end after a closing quote, found '") + text[i] + "'");
      continue;
    }
    if (c == delimiter) {
      record.fields.push_back(std::move(field));
      field.clear();
      ++i;
      continue;
    }
    if (const std::size_t n = lineEnd(i)) {
      endRecord();
      i += n;
      ++line;
      continue;
    }
    field += c;
    ++i;
  }
  // A last record with no trailing line end is still ended here.
  if (recordStarted) endRecord();
  return records;
}

std::string shortened(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  // Leaves room for "..."; with width 40 a 50-byte text is cut at byte 37, then moved back over
  // continuation bytes (10xxxxxx) to a character start.
  std::size_t cut = width - 3;
  // Never in the middle of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

std::string csvField(std::string_view text) {
  // A field with no comma, quote or line end is written as is; say "hi" becomes "say ""hi"""
  // wrapped in quotes.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace veltrane::import
