// Seam.
#include "pipeline/ordering.h"

namespace veltrane {
void orderStudents(Context&) {}
}  // namespace veltrane
