// Pages of a PDF file (a scanner's output) as grey images, one at a time, so
// that memory stays at a few pages whatever the page count: a scanned page's
// image decoded directly (scanned_pdf.h), any other page rasterised with Qt
// PDF. Needs a QGuiApplication.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <opencv2/core.hpp>

namespace veltrane::paper {

inline constexpr double kScanDpi = 200;

enum class PdfPath {
  Fastest,        // scanned pages decoded directly, the rest rasterised
  RasteriseOnly,  // every page through Qt PDF (to compare the two)
};

// Calls `page(number, grey)` for each page (from 1) at `dpi`. Throws
// PaperError naming `shown` (and the page) for a damaged, encrypted or empty
// PDF and for a page larger than kMaxPagePixels at that resolution.
void readPdfPages(const std::filesystem::path& file, const std::string& shown, double dpi,
                  const std::function<void(int, const cv::Mat&)>& page, PdfPath path = PdfPath::Fastest);

}  // namespace veltrane::paper
