#pragma once

#include "core/context.h"

namespace veltrane {

// Key and weight preparation: student copies with version letters, scoring
// mode, lastColumn, the stage-0 mask and item count; opens ctx.results
// (appending in Reliability mode, else writing from the start).
// Ends the program after "Data Error" when the key line is not usable.
void prepareKey(Context& ctx);

}  // namespace veltrane
