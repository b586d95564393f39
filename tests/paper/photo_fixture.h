// A page as a phone photographs it: tilted in both directions (a real
// perspective, not a rotation), lying on a table or a cloth, the light
// falling off to one side, the soft shadow of the phone and hand over part
// of the page, a little blur and sensor noise, saved as a JPEG.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace veltrane::paper::testing {

enum class Background { Wood, DarkCloth, Clutter };

struct PhotoSetup {
  double pitch = 0, yaw = 0, roll = 0;  // degrees: tilt forward, tilt sideways, turn in the frame
  cv::Size frame{1200, 1600};           // the photo, pixels (portrait, as phones hold a page)
  double fill = 0.8;                    // the page's height over the frame's, before tilting
  Background background = Background::Wood;
  double lightFall = 0.45;              // the darkest corner's light lost to the gradient
  double shadow = 0.35;                 // light lost under the soft shadow (0 = none)
  int quality = 85;
  unsigned seed = 1;
};

// Where the page's corners land in the photo: the page (w x h pixels) turned
// in 3-D and projected through a pinhole camera with a phone's field of view.
inline std::vector<cv::Point2f> photoCorners(cv::Size page, const PhotoSetup& s) {
  const double rad = CV_PI / 180;
  const cv::Matx33d rx(1, 0, 0, 0, std::cos(s.pitch * rad), -std::sin(s.pitch * rad), 0, std::sin(s.pitch * rad),
                       std::cos(s.pitch * rad));
  const cv::Matx33d ry(std::cos(s.yaw * rad), 0, std::sin(s.yaw * rad), 0, 1, 0, -std::sin(s.yaw * rad), 0,
                       std::cos(s.yaw * rad));
  const cv::Matx33d rz(std::cos(s.roll * rad), -std::sin(s.roll * rad), 0, std::sin(s.roll * rad), std::cos(s.roll * rad), 0,
                       0, 0, 1);
  const cv::Matx33d r = rz * ry * rx;
  // Page units: its height is 1. The camera, with a 70-degree diagonal view,
  // stands where the untilted page fills `fill` of the frame's height.
  const double aspect = static_cast<double>(page.width) / page.height;
  const double focal = std::hypot(s.frame.width, s.frame.height) / 2 / std::tan(35 * rad);
  const double distance = focal / (s.fill * s.frame.height);
  std::vector<cv::Point2f> out;
  for (const cv::Point2d c : {cv::Point2d(-aspect / 2, -0.5), cv::Point2d(aspect / 2, -0.5), cv::Point2d(aspect / 2, 0.5),
                              cv::Point2d(-aspect / 2, 0.5)}) {
    const cv::Vec3d p = r * cv::Vec3d(c.x, c.y, 0) + cv::Vec3d(0, 0, distance);
    out.emplace_back(static_cast<float>(s.frame.width / 2.0 + focal * p[0] / p[2]),
                     static_cast<float>(s.frame.height / 2.0 + focal * p[1] / p[2]));
  }
  return out;
}

inline cv::Mat photoBackground(const PhotoSetup& s) {
  cv::RNG rng(s.seed);
  cv::Mat bg(s.frame, CV_8UC1);
  switch (s.background) {
    case Background::Wood:  // a mid-brown grain along the frame, knots of darker wood
      for (int y = 0; y < bg.rows; ++y)
        for (int x = 0; x < bg.cols; ++x) {
          const double grain = std::sin(x * 0.05 + 6 * std::sin(y * 0.004) + 2 * std::sin(x * 0.011));
          bg.at<std::uint8_t>(y, x) = cv::saturate_cast<std::uint8_t>(120 + 28 * grain);
        }
      for (int k = 0; k < 6; ++k)
        cv::ellipse(bg, cv::Point(rng.uniform(0, bg.cols), rng.uniform(0, bg.rows)), cv::Size(rng.uniform(10, 40), rng.uniform(30, 90)),
                    0, 0, 360, cv::Scalar(70), cv::FILLED, cv::LINE_AA);
      break;
    case Background::DarkCloth: {  // near black, folds as slow waves
      cv::Mat small(s.frame.height / 40 + 2, s.frame.width / 40 + 2, CV_8UC1);
      rng.fill(small, cv::RNG::UNIFORM, 15, 55);
      cv::resize(small, bg, s.frame, 0, 0, cv::INTER_CUBIC);
      break;
    }
    case Background::Clutter:  // a desk: pale surface, books, a dark phone, pens, printed paper scraps
      bg.setTo(170);
      for (int k = 0; k < 25; ++k) {
        const cv::Point a(rng.uniform(0, bg.cols), rng.uniform(0, bg.rows));
        const cv::Point b = a + cv::Point(rng.uniform(-250, 250), rng.uniform(-250, 250));
        const int shade = rng.uniform(0, 2) ? rng.uniform(10, 60) : rng.uniform(200, 255);
        if (k % 3 == 0) cv::line(bg, a, b, cv::Scalar(shade), rng.uniform(3, 12), cv::LINE_AA);
        else cv::rectangle(bg, a, b, cv::Scalar(shade), cv::FILLED);
        if (k % 4 == 0)  // small dark squares, as a keyboard's keys or a printed logo
          for (int j = 0; j < 6; ++j)
            cv::rectangle(bg, a + cv::Point(j * 30, 0), a + cv::Point(j * 30 + 18, 18), cv::Scalar(25), cv::FILLED);
      }
      break;
  }
  return bg;
}

// REQUIRES: `page` is CV_8UC1, upright.
inline cv::Mat phonePhoto(const cv::Mat& page, const PhotoSetup& s) {
  const std::vector<cv::Point2f> to = photoCorners(page.size(), s);
  const std::vector<cv::Point2f> from = {cv::Point2f(0, 0), cv::Point2f(static_cast<float>(page.cols), 0),
                                         cv::Point2f(static_cast<float>(page.cols), static_cast<float>(page.rows)),
                                         cv::Point2f(0, static_cast<float>(page.rows))};
  const cv::Mat h = cv::getPerspectiveTransform(from, to);
  cv::Mat photo = photoBackground(s), warped, mask;
  cv::warpPerspective(page, warped, h, s.frame, cv::INTER_AREA);
  cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, h, s.frame, cv::INTER_LINEAR);
  cv::Mat paperTone;
  warped.convertTo(paperTone, CV_8UC1, 0.93, 4);  // paper is never quite white
  paperTone.copyTo(photo, mask > 128);

  // Light: falling off along a diagonal, then the shadow's soft edge.
  cv::Mat light(s.frame, CV_32FC1);
  const double angle = s.seed * 1.7;
  const cv::Point2d dir(std::cos(angle), std::sin(angle));
  const double span = std::abs(dir.x) * s.frame.width + std::abs(dir.y) * s.frame.height;
  for (int y = 0; y < light.rows; ++y)
    for (int x = 0; x < light.cols; ++x) {
      const double t = ((x - s.frame.width / 2.0) * dir.x + (y - s.frame.height / 2.0) * dir.y) / span + 0.5;
      light.at<float>(y, x) = static_cast<float>(1.0 - s.lightFall * std::clamp(t, 0.0, 1.0));
    }
  if (s.shadow > 0) {  // drawn at an eighth of the size, its edge softened there
    const cv::Size small(s.frame.width / 8, s.frame.height / 8);
    cv::Mat shade(small, CV_32FC1, cv::Scalar(1.0));
    const std::vector<cv::Point> blob = {cv::Point(small.width * 6 / 10, small.height), cv::Point(small.width * 7 / 10, small.height * 6 / 10),
                                         cv::Point(small.width, small.height * 5 / 10), cv::Point(small.width, small.height)};
    cv::fillConvexPoly(shade, blob, cv::Scalar(1.0 - s.shadow), cv::LINE_AA);
    cv::GaussianBlur(shade, shade, cv::Size(0, 0), small.height / 40.0);
    cv::resize(shade, shade, s.frame, 0, 0, cv::INTER_LINEAR);
    light = light.mul(shade);
  }
  cv::Mat lit;
  photo.convertTo(lit, CV_32FC1);
  lit = lit.mul(light);
  lit.convertTo(photo, CV_8UC1);
  cv::GaussianBlur(photo, photo, cv::Size(0, 0), 0.7);
  cv::Mat noise(s.frame, CV_16SC1), wide;
  cv::RNG(s.seed + 7).fill(noise, cv::RNG::NORMAL, 0, 3);
  photo.convertTo(wide, CV_16SC1);
  wide += noise;
  wide.convertTo(photo, CV_8UC1);
  std::vector<std::uint8_t> bytes;
  cv::imencode(".jpg", photo, bytes, {cv::IMWRITE_JPEG_QUALITY, s.quality});
  return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

}  // namespace veltrane::paper::testing
