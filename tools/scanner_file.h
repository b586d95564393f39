// The conversion of one scanner file into answer-file lines, apart from
// the converter's file handling so that it can be tested and fuzzed alone.
// The record format is described at the top of vtn_convert.cpp.
#pragma once

#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"

namespace veltrane::scanner {

// A file that cannot be converted: the message names the file and, where
// there is one, the line.
struct ConvertError {
  std::string text;
};

inline std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    auto comma = line.find(',', start);
    fields.push_back(trimSpace(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

// True for an ID that the answer-file reader would take for a key, weight or
// special line instead of a student.
inline bool reservedId(const std::string& id) {
  std::string padded = padRight(id, 9);
  if (startsWith(padded, "999") && mid(padded, 7, 3) == "222") return true;
  for (const char* code : {"999000111", "999001111", "999000333", "999000444", "999000555", "999000666"})
    if (padded == code) return true;
  return false;
}

// The answer-file lines of one scanner file (without line ends).
inline std::vector<std::string> convertLines(const std::string& text, const std::string& shownName) {
  auto fail = [&](int lineNo, const std::string& what) -> ConvertError {
    std::string where = shownName;
    if (lineNo > 0) {
      where += ':';
      where += std::to_string(lineNo);
    }
    return ConvertError{where + ": " + what};
  };

  std::optional<std::string> keyLine;
  int keyLineNo = 0;
  std::vector<std::string> students;
  std::size_t fieldCount = 0;
  int firstRecordLine = 0;

  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trimSpace(line).empty()) continue;

    std::vector<std::string> fields = splitFields(line);
    if (fieldCount == 0) {
      if (fields.size() < 3)
        throw fail(lineNo, "expected the kind, the ID and one field per question, found " +
                               std::to_string(fields.size()) + " field(s)");
      fieldCount = fields.size();
      firstRecordLine = lineNo;
    } else if (fields.size() != fieldCount) {
      throw fail(lineNo, "expected " + std::to_string(fieldCount) + " fields as on line " +
                             std::to_string(firstRecordLine) + ", found " + std::to_string(fields.size()));
    }

    std::string kind = toUpper(fields[0]);
    const std::string& id = fields[1];
    std::string marks;
    for (std::size_t q = 2; q < fields.size(); ++q) {
      const std::string& f = fields[q];
      if (f.empty()) {
        marks += ' ';
      } else if (f.size() == 1 && std::isalpha(static_cast<unsigned char>(f[0]))) {
        marks += static_cast<char>(std::toupper(static_cast<unsigned char>(f[0])));
      } else {
        throw fail(lineNo, "question " + std::to_string(q - 1) + ": mark '" + f + "' is not a letter or empty");
      }
    }

    if (kind == "KEY") {
      if (keyLine)
        throw fail(lineNo, "a second KEY record (the first is on line " + std::to_string(keyLineNo) + ")");
      if (id != "999000111" && id != "999001111")
        throw fail(lineNo, "KEY record ID must be 999000111 or 999001111, found '" + id + "'");
      auto blank = marks.find(' ');
      if (blank != std::string::npos)
        throw fail(lineNo, "KEY record: question " + std::to_string(blank + 1) + " has no answer");
      keyLine = id + " " + marks;
      keyLineNo = lineNo;
    } else if (kind == "STUDENT") {
      if (id.empty()) throw fail(lineNo, "student ID is empty");
      if (id.size() > 9) throw fail(lineNo, "student ID '" + id + "' is longer than 9 characters");
      if (reservedId(id)) throw fail(lineNo, "student ID '" + id + "' is reserved for key and control lines");
      students.push_back(padRight(id, 9) + " " + marks);
    } else {
      throw fail(lineNo, "unknown record kind '" + fields[0] + "' (expected KEY or STUDENT)");
    }
  }
  if (!keyLine) throw fail(0, "no KEY record");

  std::vector<std::string> out{*keyLine, "999000222 " + repeat('A', static_cast<int>(fieldCount - 2))};
  out.insert(out.end(), students.begin(), students.end());
  return out;
}

}  // namespace veltrane::scanner
