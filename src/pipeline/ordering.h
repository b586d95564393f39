#pragma once

#include "core/context.h"

namespace veltrane {

// Orders the class by stage score, gives sequence identifiers at stage 0,
// fills stageStudentTable and summary lines 1-7.
void orderStudents(Context& ctx);

}  // namespace veltrane
