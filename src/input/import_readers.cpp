/*
 * Names the import formats, guesses an export's format from its first line, reads a key file given
 * apart, and hands the export to its format's reader. readExport is the entry: an explicit format
 * wins, otherwise detectFormat decides. ZipGrade, Moodle and Canvas exports are passed to
 * refuseKey with any separate key, while OmrChecker, FormScanner and Plain receive the key.
 */
#include "input/import_readers.h"

#include <algorithm>

#include "core/text.h"
#include "input/import_table.h"

namespace veltrane::import {

std::string formatName(ImportFormat format) {
  switch (format) {
    case ImportFormat::ZipGrade: return "zipgrade";
    case ImportFormat::Moodle: return "moodle";
    case ImportFormat::Canvas: return "canvas";
    case ImportFormat::OmrChecker: return "omrchecker";
    case ImportFormat::FormScanner: return "formscanner";
    case ImportFormat::Plain: return "plain";
  }
  // Reached only for a value outside the enumerators, which reads as plain.
  return "plain";
}

std::optional<ImportFormat> formatByName(std::string_view name) {
  // Matching ignores case, so "Canvas" gives ImportFormat::Canvas; an unknown name gives nullopt.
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
    // The file name is empty because a parse error here is not reported; it only sends the text to
    // Plain, whose reader refuses it with the real name.
    const auto records = readRecords(first.substr(0, first.find_first_of("\r\n")), delimiter, "");
    if (!records.empty()) header = records.front().fields;
  } catch (const ImportError&) {
    return ImportFormat::Plain;
  }
  auto has = [&](std::string_view name) {
    return std::any_of(header.begin(), header.end(), [&](const std::string& h) { return equalsNoCase(trimSpace(h), name); });
  };
  // Checks run in this order, so a header holding both "Response 1" and "sis_id" reads as Moodle.
  // Header names are trimmed and compared without case.
  if (has("Stu1") && has("PriKey1")) return ImportFormat::ZipGrade;
  if (has("Response 1") || (has("Surname") && has("First name"))) return ImportFormat::Moodle;
  if (has("sis_id") && has("name")) return ImportFormat::Canvas;
  if (header.size() >= 4 && equalsNoCase(trimSpace(header[0]), "file_id") && equalsNoCase(trimSpace(header[1]), "input_path"))
    return ImportFormat::OmrChecker;
  // FormScanner needs a semicolon delimiter; the same header with commas falls through to Plain.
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
    // After trimming, the field must be exactly one character that optionLetter accepts.
    const char letter = s.size() == 1 ? optionLetter(s[0], true) : '\0';
    if (letter == '\0') refuse(shownName, line, "expected one key letter A to J or digit 1 to 9, found " + quoted(raw));
    return letter;
  };
  // A file of one record with one field is a run of key letters with spaces and tabs skipped, so
  // "A B C" gives "ABC".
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
  // Otherwise every record is "question,answer": "q1,B" adds ("q1", "B") to named and its line to
  // namedLines at the same index.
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
  // An explicit format is used as given, even when the header suggests another.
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
    case ImportFormat::OmrChecker: return readOmrChecker(text, shownName, key);
    case ImportFormat::FormScanner: return readFormScanner(text, shownName, key);
    case ImportFormat::Plain: return readPlain(text, shownName, key);
  }
  return readPlain(text, shownName, key);
}

}  // namespace veltrane::import
