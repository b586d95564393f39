// Feedback slips as a PDF, one page per slip (QPdfWriter and QPainter).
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
std::string writeSlipsPdf(const std::vector<Slip>& slips, const std::string& testTitle, SlipPaper paper,
                          const std::filesystem::path& target);

}  // namespace veltrane
