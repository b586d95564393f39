// Shrinking a grey page by averaging areas, as cv::resize with INTER_AREA
// does, pixel for pixel the same, at a fraction of its cost: the reader's
// working copies (the code search, the paper's light) come from it, and
// readings must not move by a single grey level when it is used instead.
#pragma once

#include <opencv2/core.hpp>

namespace veltrane::paper {

// cv::resize(grey, out, cv::Size(), factor, factor, cv::INTER_AREA); done
// here for 8-bit grey shrunk by a ratio that is not a whole number, and by
// OpenCV otherwise. REQUIRES: factor > 0.
cv::Mat shrinkArea(const cv::Mat& grey, double factor);

}  // namespace veltrane::paper
