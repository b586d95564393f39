#pragma once

#include <string>

#include <vector>

#include "analysis/run_results.h"
#include "core/context.h"

namespace veltrane {

// Orders the class by stage score (score and studentLines, with
// sequenceNumbers moving along; position N the highest), gives sequence
// identifiers at stage 0, and returns the stage's student entries by
// position, the summary of the scores over the whole class and their sum of
// squared deviations.
//
// At stage 0 a student who answered no scored item (right + wrong = 0) keeps
// the ID, gets sequence number 0 and no table entry in any stage; numbering
// goes on with the next student below.
struct StageOrder {
  ScoreSummary scores;
  std::vector<StudentScore> students;  // positions 1..N as elements 0..N-1
  float sumSquares = 0.0f;             // of the scores about their mean
};
StageOrder orderStudents(Context& ctx);

// "OPTD" and the number with five digits, zero-filled: always 9 characters.
std::string sequenceId(int number);

}  // namespace veltrane
