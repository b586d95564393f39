// Reading of the delimited text that other tools export (CSV, TSV, the
// semicolon files of some scanning programs): quoted fields, doubled quotes,
// line breaks inside quotes, CR LF / LF / CR line ends, a UTF-8 byte-order
// mark. Every refusal names the file and line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrane::import {

// A refused input. `text` is the whole message: "<file>:<line>: <what>".
struct ImportError {
  std::string text;
};

// "<shownName>:<line>: <what>", or "<shownName>: <what>" when line is 0.
[[noreturn]] void refuse(const std::string& shownName, int line, const std::string& what);

struct CsvRecord {
  int line = 0;  // the line the record starts on, from 1
  std::vector<std::string> fields;
};

// The delimiter of a file by its first line: a tab, else a semicolon when
// the line holds no comma, else a comma.
char guessDelimiter(std::string_view text);

// The records of `text`, empty lines left out. Refuses binary data (a NUL
// byte), UTF-16 and a quote that is never closed.
std::vector<CsvRecord> readRecords(std::string_view text, char delimiter, const std::string& shownName);

// `text` cut to `width` characters with "..." for a message.
std::string shortened(std::string_view text, std::size_t width = 40);

// A field written for a CSV file: quoted when it holds a comma, a quote or a line end.
std::string csvField(std::string_view text);

}  // namespace veltrane::import
