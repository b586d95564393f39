#include "paper/bilevel.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace veltrane::paper {

bool isBilevel(const cv::Mat& grey) {
  CV_Assert(grey.type() == CV_8UC1);
  // Every fourth row is plenty: a grey scan has mid levels everywhere ink
  // meets paper, and noise on its paper.
  std::uint64_t total = 0, between = 0;
  for (int y = 0; y < grey.rows; y += 4) {
    const std::uint8_t* row = grey.ptr<std::uint8_t>(y);
    for (int x = 0; x < grey.cols; ++x) between += static_cast<unsigned>(row[x] - 1u < 254u);
    total += static_cast<std::uint64_t>(grey.cols);
  }
  return total > 0 && between * 200 < total;  // under 0.5 % of pixels grey
}

cv::Mat areaAverage(const cv::Mat& grey) {
  if (grey.empty() || !isBilevel(grey)) return grey;
  // Pixels per mm, as if the short side were 8.3-8.5 inches (A4 or Letter);
  // a smaller form is read a little sharper, which does no harm.
  const double perMm = std::min(grey.cols, grey.rows) / 213.0;
  // 0.2 mm: a dither's pattern at 150-600 dpi is averaged out, while the
  // inner area of a bubble stays clear of its printed ring.
  const double sigma = std::max(0.8, 0.2 * perMm);
  cv::Mat out;
  cv::GaussianBlur(grey, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
  return out;
}

}  // namespace veltrane::paper
