#pragma once

#include "core/context.h"

namespace veltrane {

// Reliability mode, before the stage loop: prepares the key, ranks the items
// by what they add to reliability into run.dropTable and stamps run.runTitle
// with the time and date. TABLE R1 is written from the drop table at stage 0,
// once the items' codes are known (writeTableR1). A failure of the ranking
// ends the program after its "SSTError" message.
void optimiseReliability(Context& ctx);

}  // namespace veltrane
