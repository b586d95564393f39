#pragma once

#include "core/context.h"

namespace veltrane {

// Grades of the stage from the grade key: one column per grade row in gradeLines.
void gradeStage(Context& ctx);

}  // namespace veltrane
