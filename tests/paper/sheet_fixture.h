// Sheets filled with pencil-like marks from a known truth, and the ways a
// copier or scanner degrades them: for the reader's tests and benchmark.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "paper/page_render.h"
#include "paper/sheet_layout.h"

namespace veltrane::paper::testing {

enum class Pen {
  Fill,      // the bubble filled, pencil black
  Light,     // filled with light pencil (40 % grey)
  Half,      // the left half filled
  Tick,      // a tick through the bubble
  Cross,     // a cross in it
};

struct MarkSpec {
  std::string field, value;
  Pen pen = Pen::Fill;
};

inline cv::Point2d centre(const Bubble& b, double s) { return {b.x * s, b.y * s}; }

// Draws `marks` on a page rendered at `dpi`.
inline void drawMarks(cv::Mat& img, const Page& page, double dpi, const std::vector<MarkSpec>& marks) {
  const double s = dpi / 25.4;
  for (const MarkSpec& m : marks)
    for (const Bubble& b : page.bubbles) {
      if (b.field != m.field || b.value != m.value) continue;
      const cv::Point c(static_cast<int>(b.x * s), static_cast<int>(b.y * s));
      const int r = static_cast<int>(b.w / 2 * s * 0.92);
      const int stroke = std::max(2, static_cast<int>(0.6 * s));
      switch (m.pen) {
        case Pen::Fill: cv::circle(img, c, r, cv::Scalar(45), cv::FILLED, cv::LINE_AA); break;
        case Pen::Light: cv::circle(img, c, r, cv::Scalar(153), cv::FILLED, cv::LINE_AA); break;
        case Pen::Half: cv::ellipse(img, c, cv::Size(r, r), 0, 90, 270, cv::Scalar(45), cv::FILLED, cv::LINE_AA); break;
        case Pen::Tick:
          cv::line(img, c + cv::Point(-r / 2, 0), c + cv::Point(-r / 6, r / 2), cv::Scalar(40), stroke, cv::LINE_AA);
          cv::line(img, c + cv::Point(-r / 6, r / 2), c + cv::Point(r / 2, -r / 2), cv::Scalar(40), stroke, cv::LINE_AA);
          break;
        case Pen::Cross:
          cv::line(img, c + cv::Point(-r / 2, -r / 2), c + cv::Point(r / 2, r / 2), cv::Scalar(40), stroke, cv::LINE_AA);
          cv::line(img, c + cv::Point(-r / 2, r / 2), c + cv::Point(r / 2, -r / 2), cv::Scalar(40), stroke, cv::LINE_AA);
          break;
      }
    }
}

// A faint erased smudge (about 12 % grey) over a bubble.
inline void drawErasure(cv::Mat& img, const Page& page, double dpi, const std::string& field, const std::string& value) {
  const double s = dpi / 25.4;
  for (const Bubble& b : page.bubbles)
    if (b.field == field && b.value == value) {
      cv::Mat layer = img.clone();
      cv::circle(layer, cv::Point(static_cast<int>(b.x * s), static_cast<int>(b.y * s)), static_cast<int>(b.w / 2 * s),
                 cv::Scalar(0), cv::FILLED);
      cv::addWeighted(img, 0.88, layer, 0.12, 0, img);
    }
}

// Stray pencil lines outside the bubbles: in the margins and over labels.
inline void drawStrays(cv::Mat& img, double dpi) {
  const double s = dpi / 25.4;
  cv::line(img, cv::Point(int(30 * s), int(140 * s)), cv::Point(int(20 * s), int(250 * s)), cv::Scalar(60), int(0.5 * s) + 1);
  cv::line(img, cv::Point(int(150 * s), int(200 * s)), cv::Point(int(190 * s), int(190 * s)), cv::Scalar(60), int(0.5 * s) + 1);
  cv::circle(img, cv::Point(int(120 * s), int(60 * s)), int(6 * s), cv::Scalar(70), int(0.4 * s) + 1);
}

// Rotation (degrees, about the centre) and scale, white where paper is missing.
inline cv::Mat rotate(const cv::Mat& img, double degrees, double scale = 1.0, cv::Point2d shift = {}) {
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(img.cols / 2.0f, img.rows / 2.0f), degrees, scale);
  m.at<double>(0, 2) += shift.x;
  m.at<double>(1, 2) += shift.y;
  cv::Mat out;
  cv::warpAffine(img, out, m, img.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  return out;
}

inline cv::Mat addNoise(const cv::Mat& img, double sigma, unsigned seed) {
  cv::Mat noise(img.size(), CV_16SC1);
  cv::theRNG().state = seed;
  cv::randn(noise, 0, sigma);
  cv::Mat wide, out;
  img.convertTo(wide, CV_16SC1);
  wide += noise;
  wide.convertTo(out, CV_8UC1);
  return out;
}

inline cv::Mat jpeg(const cv::Mat& img, int quality) {
  std::vector<std::uint8_t> bytes;
  cv::imencode(".jpg", img, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
  return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

// Light falling off from the top-left corner to 55 % at the bottom right, on
// grey recycled paper.
inline cv::Mat unevenLight(const cv::Mat& img) {
  cv::Mat out(img.size(), CV_8UC1);
  for (int y = 0; y < img.rows; ++y)
    for (int x = 0; x < img.cols; ++x) {
      const double light = 0.88 - 0.33 * (double(x) / img.cols + double(y) / img.rows) / 2;
      out.at<std::uint8_t>(y, x) = cv::saturate_cast<std::uint8_t>(img.at<std::uint8_t>(y, x) * light);
    }
  return out;
}

// An office copy: a little blur, contrast pushed up, toner speckle, the
// paper a shade grey.
inline cv::Mat photocopy(const cv::Mat& img, unsigned seed) {
  cv::Mat blurred, out;
  cv::GaussianBlur(img, blurred, cv::Size(3, 3), 0.8);
  blurred.convertTo(out, CV_8UC1, 1.25, -50);
  out = addNoise(out, 9, seed);
  out.convertTo(out, CV_8UC1, 0.92, 4);
  return out;
}

// A black-and-white copier's page: 1 bit a pixel by Floyd-Steinberg error
// diffusion (serpentine), stored as 0 and 255.
inline cv::Mat dither(const cv::Mat& img) {
  cv::Mat work;
  img.convertTo(work, CV_32F);
  cv::Mat out(img.size(), CV_8UC1);
  for (int y = 0; y < work.rows; ++y) {
    const bool ltr = y % 2 == 0;
    for (int i = 0; i < work.cols; ++i) {
      const int x = ltr ? i : work.cols - 1 - i, ahead = ltr ? 1 : -1;
      const float v = work.at<float>(y, x);
      const float q = v < 128 ? 0.0f : 255.0f;
      out.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(q);
      const float e = v - q;
      auto spread = [&](int dx, int dy, float w) {
        const int xx = x + dx, yy = y + dy;
        if (xx >= 0 && xx < work.cols && yy < work.rows) work.at<float>(yy, xx) += e * w;
      };
      spread(ahead, 0, 7.0f / 16);
      spread(-ahead, 1, 3.0f / 16);
      spread(0, 1, 5.0f / 16);
      spread(ahead, 1, 1.0f / 16);
    }
  }
  return out;
}

// A black-and-white copier's page by a plain threshold at `level`.
inline cv::Mat threshold(const cv::Mat& img, int level = 128) {
  cv::Mat out;
  cv::threshold(img, out, level - 1, 255, cv::THRESH_BINARY);
  return out;
}

}  // namespace veltrane::paper::testing
