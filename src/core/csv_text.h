// Text cells of the CSV files we write (exports, grade files, the roster).
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Whether a spreadsheet would read `text` as a formula: it begins with =, +,
// -, @, a tab or a CR.
bool looksLikeFormula(std::string_view text);

// One CSV field: quoted when it holds a comma, quote, CR or LF; a text that
// looks like a formula gets a leading apostrophe so no spreadsheet runs it.
// Numbers never pass through here.
std::string csvText(std::string_view text);

}  // namespace veltrane
