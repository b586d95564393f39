// The reader's shrinking gives OpenCV's INTER_AREA pixels exactly (a grey
// level off would move what is read), for the ratios the reader uses at
// 100-600 dpi, for odd sizes and cells cut short at the image's end.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "paper/area_shrink.h"

namespace veltrane::paper {
namespace {

// Noise over a gradient: every grey level, and sums that round both ways.
cv::Mat noisyGradient(cv::Size size, unsigned seed) {
  cv::Mat ramp(1, size.width, CV_32F), noise(size, CV_32F);
  for (int x = 0; x < size.width; ++x) ramp.at<float>(0, x) = 255.0f * static_cast<float>(x) / static_cast<float>(size.width);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, 0, 40);
  cv::Mat m;
  cv::Mat(cv::repeat(ramp, size.height, 1) + noise).convertTo(m, CV_8U);
  return m;
}

TEST(AreaShrink, SamePixelsAsOpenCv) {
  const cv::Size sizes[] = {{827, 1169}, {413, 585}, {601, 397}, {33, 47}};
  const double factors[] = {
      1200.0 / 1169, 1200.0 / 1754, 1200.0 / 3508,  // the code search's copy
      1.0 / 3.94, 1.0 / 7.87, 1.0 / 23.6,            // the paper's light, 1 pixel a mm
      4.0 / 7.87, 4.0 / 11.8,                        // the marker search's copy
      0.5, 0.25, 0.999, 0.01, 0.77, 1.0, 1.5};       // whole ratios, extremes, enlarging
  unsigned seed = 1;
  for (const cv::Size size : sizes) {
    const cv::Mat page = noisyGradient(size, seed++);
    for (const double f : factors) {
      if (cv::saturate_cast<int>(size.width * f) < 1 || cv::saturate_cast<int>(size.height * f) < 1) continue;
      cv::Mat expected;
      cv::resize(page, expected, cv::Size(), f, f, cv::INTER_AREA);
      const cv::Mat got = shrinkArea(page, f);
      ASSERT_EQ(got.size(), expected.size()) << size << " x " << f;
      EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0) << size << " x " << f;
    }
  }
  // A view into a larger image (its rows not contiguous) and a colour image.
  const cv::Mat big = noisyGradient({900, 700}, 99);
  cv::Mat expected;
  cv::resize(big(cv::Rect(13, 7, 611, 503)), expected, cv::Size(), 0.37, 0.37, cv::INTER_AREA);
  EXPECT_EQ(cv::norm(shrinkArea(big(cv::Rect(13, 7, 611, 503)), 0.37), expected, cv::NORM_INF), 0);
  cv::Mat colour;
  cv::cvtColor(big, colour, cv::COLOR_GRAY2BGR);
  cv::resize(colour, expected, cv::Size(), 0.37, 0.37, cv::INTER_AREA);
  EXPECT_EQ(cv::norm(shrinkArea(colour, 0.37), expected, cv::NORM_INF), 0);
}

}  // namespace
}  // namespace veltrane::paper
