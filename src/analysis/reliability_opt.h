#pragma once

#include <vector>

#include "core/context.h"

namespace veltrane {

// Reliability mode, before the stage loop: prepares the key and ranks the
// items by what they add to reliability; returns the drop table (TABLE R1's
// rows). A failure of the ranking ends the program after its "SSTError"
// message.
std::vector<DropRow> optimiseReliability(Context& ctx);

}  // namespace veltrane
