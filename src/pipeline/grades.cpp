// Seam.
#include "pipeline/grades.h"

namespace veltrane {
void gradeStage(Context&) {}
}  // namespace veltrane
