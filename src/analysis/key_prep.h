#pragma once

#include <string>
#include <string_view>

#include "core/context.h"

namespace veltrane {

// Key and weight preparation, from run.answerLines, keyLineIndex, versionKeys
// and line555 as the intake leaves them. Fills studentLines (each blank-filled
// to lastColumn, so a short line reads as omitted answers; digits converted;
// a version letter appended when several versions are lettered),
// sequenceNumbers (zeros), versionCount, keyLine, scoringMode, lastColumn,
// studentCount, stageMask, excludedItemCount, stageItemCount and
// percentPerPoint, and sizes the per-student lists to 1..N. Rewrites
// versionKeys that hold digits. Reads the regrade decisions kept beside the
// first answer file into decisions and builds scoringRule from the keys and
// them; a dropped question is unscored in stageMask like a blank weight.
//
// Ends the program (ProgramEnd) after a critical "Data Error" message when the
// key line does not start with 999000111 or 999001111, when there are no
// student lines, when the key line holds more than 200 questions (the
// item tables' room), or when no item is left to score; after "Oversized Answer
// File" beyond 200 students; after "Regrade Error" (FILE:LINE: why) for a
// decisions file that cannot be read or does not fit the test.
void prepareKey(Context& ctx);

// The digit conversion of a marks line: when a character in columns
// first .. last is below "A" and not a blank, every character there (a missing
// one counts as a blank) becomes a blank when blank, else the character with
// code 64 + its digit value ("1" -> "A", "0" or a letter -> "@"). Characters
// before and after the columns stay. Lines without such a character are
// returned unchanged.
std::string convertDigits(std::string_view line, int first, int last);

}  // namespace veltrane
