// Feedback slips as a PDF, 1, 2 or 4 to a sheet of paper (QPdfWriter and
// QPainter): two slips one above the other, four in the quarters, each drawn
// as a whole page made smaller, with dashed cut lines between them.
// Draws the slips' model and computes nothing. Needs a QGuiApplication.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/slips.h"

namespace veltrane {

enum class SlipPaper { A4, Letter };

// Writes `slips` to `target` through a working name beside it, then renames.
// Returns "" or the reason the file could not be written (nothing is left
// behind then, and an existing `target` is kept).
// REQUIRES: perPage is 1, 2 or 4.
std::string writeSlipsPdf(const std::vector<Slip>& slips, const std::string& testTitle, SlipPaper paper,
                          const std::filesystem::path& target, int perPage = 1);

// Where slip `index` (0-based) of a sheet goes, in mm from the sheet's top
// left, and how much smaller it is drawn than a page of its own.
struct SlipPlace {
  double x = 0, y = 0, width = 0, height = 0;
  double scale = 1;
};
SlipPlace slipPlace(int perPage, int index, double pageWidth, double pageHeight);

}  // namespace veltrane
