// Reading of answer files (ANSWERS/<name>.ANS) and item-analysis index files
// (<name>.IAI). Both are read, never written. Lines end CR LF or LF.
//
// Answer line layout: columns 1-9 identifier, column 10 one head character,
// item k at column k + 10.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace veltrane {

enum class LineKind { Separator, Key, Weight, Line333, Line444, Line555, Line666, Student };

// The kind of an answer-file line, by its first characters, tested in this
// order: blank after trimming blanks; "999000111" or "999001111" (key);
// "999" + any three + "222" (weight); "999000333" .. "999000666"; anything
// else is a student line.
LineKind classifyLine(std::string_view line);

// What one answer file gave. Lines keep their full text, head included.
struct AnswerFileContent {
  std::vector<std::string> students;  // in file order (0-based here)
  std::string keyLine;                // the last key line of the data part; "" when none
  // Taken only from the first file of a run; "" when absent.
  std::string weightLine;
  std::string line333;
  std::string line444;
  std::string line555;
  std::string line666;
  // More than kStudentLimit student lines: reading stopped at the first one
  // over the limit (which is in `students`).
  bool overLimit = false;
};

// How the lines after a file's first blank line are treated.
enum class NotesRule {
  TakeAll,               // every later line is appended to notes
  TakeUnlessNotesExist,  // as TakeAll, but when notes is not "" the file ends there
};

// Classifies `lines` of one answer file. Before the first blank line, key
// lines replace each other, weight and special lines count only when
// `firstFile`, and every other line is a student. Notes lines are appended
// to `notes`, each followed by CR LF.
AnswerFileContent readAnswerLines(const std::vector<std::string>& lines, bool firstFile, NotesRule rule,
                                  std::string& notes);

// The text of the "Answer File not Avaiable" message for an errno value.
std::string answerOpenErrorText(int error);

// The lines of ANSWERS/<name> (name matched without regard to case). When
// the file cannot be read, asks "Answer File not Avaiable" (OK retries,
// Cancel ends the program: throws ProgramEnd).
std::vector<std::string> openAnswerFile(Context& ctx, const std::string& name);

// "12" gives "12  ": the student count of one file, left-aligned in 4 characters.
std::string countField(int count);

// Limit of item lines in an index file: the 200th is refused.
inline constexpr int kIndexItemLimit = 199;

// An item-analysis index file: 9 header lines, the item block up to the
// first empty line, 2 lines not read, then the key block up to the next
// empty line or the end.
struct IndexFileContent {
  std::vector<std::string> itemLines;  // trailing blanks removed, one per question
  std::string key;                     // character 5 of each key-block line
  bool overLimit = false;              // a 200th item line was met; reading stopped
};

IndexFileContent parseIndexLines(const std::vector<std::string>& lines);

}  // namespace veltrane
