// Cells copied from a spreadsheet, as the clipboard holds them: rows ended
// by a line break (LF or CR LF), cells separated by tabs, a cell that holds a
// tab, a line break or a quote written in quotes with its quotes doubled.
#pragma once

#include <string>
#include <vector>

namespace veltrane {

// The rows of `text`; a final line break ends the last row rather than
// starting an empty one. Empty text gives no row.
std::vector<std::vector<std::string>> pastedRows(const std::string& text);

}  // namespace veltrane
