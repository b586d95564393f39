// Black-and-white scans (1 bit a pixel, thresholded or dithered by error
// diffusion) turned into grey levels the reader can judge: a copier's
// dither draws a pencil mark as scattered black dots, so the darkness of an
// area is the share of black over it, not the level of single pixels.
#pragma once

#include <opencv2/core.hpp>

namespace veltrane::paper {

// True when almost every pixel of `grey` is pure black or pure white.
// REQUIRES: `grey` is CV_8UC1.
bool isBilevel(const cv::Mat& grey);

// `grey` itself when it is no bilevel page; otherwise each pixel becomes the
// share of white around it (a Gaussian of about 0.2 mm, the scale taken
// from the page's short side as a sheet of A4 or Letter).
// REQUIRES: `grey` is CV_8UC1.
cv::Mat areaAverage(const cv::Mat& grey);

}  // namespace veltrane::paper
