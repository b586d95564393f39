// Seam: filled by the level-of-thinking work.
#include "analysis/profiles.h"

namespace veltrane {
void writeDiscriminationPage1(Context&) {}
}  // namespace veltrane
