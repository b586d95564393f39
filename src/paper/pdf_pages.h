// Pages of a PDF file (a scanner's output) as grey images, rasterised one at
// a time with Qt PDF, so that memory stays at one page whatever the page
// count. Needs a QGuiApplication.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <opencv2/core.hpp>

namespace veltrane::paper {

inline constexpr double kScanDpi = 200;

// Calls `page(number, grey)` for each page (from 1) at `dpi`. Throws
// PaperError naming `shown` (and the page) for a damaged, encrypted or empty
// PDF and for a page larger than kMaxPagePixels at that resolution.
void readPdfPages(const std::filesystem::path& file, const std::string& shown, double dpi,
                  const std::function<void(int, const cv::Mat&)>& page);

}  // namespace veltrane::paper
