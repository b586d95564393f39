// The key line's question columns must hold key letters: a blank or another
// character in a scored column would score that question for nobody, and a
// stray digit would turn every letter of the key into "@" (the digit reading
// of convertDigits). Checked where the key line is prepared (Process) and read
// (stats), before anything is scored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"

namespace veltrane {

// The message for the first fault of `keyLine` in columns 11 .. lastColumn,
// or nothing for a sound key. `weightLine` is the file's weight line ("" when
// it has none: every question scored); a column it leaves unscored may hold a
// blank or any letter.
std::optional<std::string> keyLineFault(std::string_view keyLine, std::string_view weightLine, int lastColumn);

// Checks the run's key line and every version's key against the run's weight
// line; on a fault ends the program (ProgramEnd) after a critical "Data Error"
// message.
void checkKeyLines(Context& ctx);

}  // namespace veltrane
