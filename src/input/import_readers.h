// Readers for the answer exports of other tools: phone-scanning grading apps,
// learning platforms' quiz reports, OMR programs and a teacher's own CSV/TSV.
// Each gives the class as versions of letter marks with their keys, ready for
// the answer-file writer (import_answer_file.h). Toolkit-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scoring_rule.h"
#include "input/import_csv.h"

namespace veltrane::import {

enum class ImportFormat { ZipGrade, Moodle, Canvas, OmrChecker, FormScanner, Plain };

// "zipgrade", "moodle", "canvas", "omrchecker", "formscanner", "plain".
std::string formatName(ImportFormat format);
std::optional<ImportFormat> formatByName(std::string_view name);  // any case

// The mark written for an answer with several marks (core/scoring_rule.h).
inline constexpr char kSeveralMarks = veltrane::kSeveralMarks;
// Letters an answer text can get: A..Y.
inline constexpr int kMaxTexts = 25;

// What an export says of a student beyond the marks, for the roster; "" unknown.
struct StudentDetails {
  std::string name, firstName, lastName, email, section;
  std::string sisId, canvasId;  // the school's ID and the platform's own user number
};

struct ImportedStudent {
  std::string id;    // as in the export (the ID, else the name); cut later
  int line = 0;      // where its record starts in the export
  std::string marks; // one per question: a letter, ' ' blank, kSeveralMarks
  StudentDetails person;
};

struct ImportedVersion {
  std::string name;  // the export's version name; "" when the export has none
  std::string key;   // one letter per question
  std::vector<ImportedStudent> students;
};

// Which letter stands for which answer text (exports that give texts).
struct OptionText {
  int question = 0;  // from 1
  char letter = 'A';
  std::string text;
};

struct ImportedClass {
  ImportFormat format = ImportFormat::Plain;
  std::vector<ImportedVersion> versions;  // ordered by name; one for most exports
  std::vector<OptionText> optionTexts;    // by question, then letter
  int severalMarks = 0;                   // answers that had more than one mark
  std::vector<std::string> notes;         // rows left out and why
};

// A key given apart from the export: either one letter per question in
// order ("a line of letters") or named questions ("question,answer" lines).
struct SeparateKey {
  std::string shownName;
  std::string letters;                                              // the letter-line form
  std::vector<std::pair<std::string, std::string>> named;          // question name, letter
  std::vector<int> namedLines;                                      // line of each named entry
};

SeparateKey readSeparateKey(std::string_view text, const std::string& shownName);

// The format by the first record of the file.
ImportFormat detectFormat(std::string_view text);

// Reads an export. `shownName` starts every message. A key given apart is
// needed by OMR results and FormScanner files and optional for plain files;
// the other formats carry their key and refuse one. Throws ImportError.
ImportedClass readExport(std::string_view text, const std::string& shownName, std::optional<ImportFormat> format,
                         const std::optional<SeparateKey>& key);

}  // namespace veltrane::import
