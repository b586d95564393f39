#pragma once

#include "core/context.h"

namespace veltrane {

// Reliability mode, before the stage loop: prepares the key, ranks the items
// by what they add to reliability into run.dropTable and appends TABLE R1 to
// the ResultsFile (closed afterwards).
void optimiseReliability(Context& ctx);

}  // namespace veltrane
