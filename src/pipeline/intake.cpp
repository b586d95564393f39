// Seam: filled by the scoring work (answer files and intake).
#include "pipeline/intake.h"

namespace veltrane {
void intakeSingleVersion(Context&) {}
void intakeVersionsWithoutIndex(Context&) {}
void intakeVersionsWithIndex(Context&) {}
}  // namespace veltrane
