// From an imported class to answer files: student IDs cut to the answer
// file's 9 columns (clashes numbered, never merged), one answer file per
// version, the letters' answer texts beside them, and the writing into
// ANSWERS under a temporary name that is renamed when complete.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/import_readers.h"
#include "input/roster.h"

namespace veltrane::import {

struct PlannedFile {
  std::string name;     // file name in ANSWERS
  std::string content;  // the whole file, CR LF line ends
};

struct ImportPlan {
  std::vector<PlannedFile> files;        // the answer files, then <name>.options.csv when there are texts
  std::vector<std::string> answerFiles;  // the answer files' names, in version order
  std::vector<std::string> messages;     // what the import changed or left out, one line each
  std::vector<RosterEntry> roster;       // students the export names, under their answer-file IDs
};

// An ID cut to at most 9 bytes (never inside a UTF-8 character), control
// characters as blanks, trailing blanks removed.
std::string cutId(std::string_view id);

// The answer file's name stem for an export: its file name without the
// extension, letters, digits, '-' and '_' kept, anything else '_'.
std::string answerStem(const std::filesystem::path& source);

// `text` as a file name: ASCII letters and digits, '-' and '_' kept, any
// other byte '_'; at most `longest` bytes.
std::string safeName(std::string_view text, std::size_t longest = std::string_view::npos);
// The longest title a sheet's code carries, which is also the longest name
// `assemble` gives a test (scan offers the sheet's title as the name).
inline constexpr std::size_t kCodeTitleLength = 20;

// Plans the files of one import. Refuses (ImportError) a student with
// neither ID nor name and an ID that would read as a key or control line.
ImportPlan planImport(const ImportedClass& imported, const std::string& stem, const std::string& shownName);

// The planned files already in `answers` (names matched without regard to case).
std::vector<std::string> existingFiles(const std::filesystem::path& answers, const ImportPlan& plan);

// Writes every planned file to a temporary name in `answers`, then renames
// each over its final name (an existing file of another case is replaced).
// On a failure the temporary files are removed and ImportError is thrown.
void writePlan(const std::filesystem::path& answers, const ImportPlan& plan);

}  // namespace veltrane::import

namespace veltrane::import {

// One export to import, as the command line and Load Ans give it.
struct ImportRequest {
  std::filesystem::path source;
  std::optional<ImportFormat> format;         // none: detected from the header
  std::optional<std::filesystem::path> key;   // a key file given apart
};

// Reads the export (and its key file) and plans its files; writes nothing.
// Messages name the files by their file names. Throws ImportError.
ImportPlan prepareImport(const ImportRequest& request);

}  // namespace veltrane::import
