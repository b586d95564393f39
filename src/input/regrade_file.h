// The teacher's regrade decisions for one answer file, kept as plain text in
// ANSWERS beside it: one decision a line,
//
//   QUESTION accept LETTERS DATE [REASON]
//   QUESTION credit DATE [REASON]
//   QUESTION drop DATE [REASON]
//   QUESTION key LETTER DATE [REASON]
//
// DATE is YYYY-MM-DD; blank lines and lines starting with "#" are notes.
// Question numbers and letters are those the analysis shows (with index
// files: the reference's numbering and letters).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/scoring_rule.h"

namespace veltrane {

// "206A.ANS" -> "206A_ANS.regrade.txt": no list of answer files (names
// holding ".ANS") ever takes it for one.
std::string regradeFileName(const std::string& answerName);

// A decisions file that cannot be read; what() is "FILE:LINE: what is wrong"
// (or "FILE: ..." when the file itself cannot be read).
struct DecisionsFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The decisions of `file` in file order; none when the file does not exist.
std::vector<RegradeDecision> readDecisions(const std::filesystem::path& file);

// The file's text for `decisions` (a heading note, then one line each).
std::string decisionsText(const std::vector<RegradeDecision>& decisions, const std::string& answerName);

// Today's date as YYYY-MM-DD (local time).
std::string todayText();

}  // namespace veltrane
