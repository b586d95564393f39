// Our sheets drawn straight into page pixels (OpenCV), the same geometry the
// PDF writer prints: for the tests and the benchmark, which need sheets at a
// known resolution without a PDF rasteriser. Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "paper/sheet_layout.h"

namespace veltrane::paper {

// The QR symbol of `text` as size x size modules, true = dark, without a
// quiet zone (ZXing's writer, error correction level M).
struct QrModules {
  int size = 0;
  std::vector<std::uint8_t> dark;  // row by row
};
QrModules qrModules(const std::string& text);

// Page `index` (from 0) of the layout as white paper with black print at `dpi`.
cv::Mat renderPage(const SheetLayout& layout, std::size_t index, double dpi, const std::string& title = "");

}  // namespace veltrane::paper
