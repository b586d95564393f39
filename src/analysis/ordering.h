#pragma once

#include <string>

#include "core/context.h"

namespace veltrane {

// Orders the class by stage score (score and studentLines, with
// sequenceNumbers moving along; position N the highest), gives sequence
// identifiers at stage 0, fills stageStudentTable for the stage and appends
// the cells of summary lines 1-7; sets stageStudentCount, stageMean,
// stageSumSquares and stageSd.
//
// At stage 0 a student who answered no scored item (right + wrong = 0) keeps
// the ID, gets sequence number 0 and no table entry in any stage; numbering
// goes on with the next student below.
void orderStudents(Context& ctx);

// "OPTD" and the number with five digits, zero-filled: always 9 characters.
std::string sequenceId(int number);

}  // namespace veltrane
