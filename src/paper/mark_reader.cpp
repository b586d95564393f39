#include "paper/mark_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include "paper/area_shrink.h"
#include "paper/bilevel.h"

namespace veltrane::paper {

namespace {

cv::Point2d apply(const cv::Matx33d& h, double x, double y) {
  const cv::Vec3d v = h * cv::Vec3d(x, y, 1.0);
  return {v[0] / v[2], v[1] / v[2]};
}

// The centre of the marker nearest `expected`, searched within `radius`
// pixels; a marker is a solid dark square of about `side` pixels.
std::optional<cv::Point2d> findMarker(const cv::Mat& grey, cv::Point2d expected, double radius, double side) {
  // Far outside the image (or no number at all): a code misread, no marker.
  const double limit = 4.0 * std::max(grey.cols, grey.rows);
  if (!(std::abs(expected.x) < limit && std::abs(expected.y) < limit && radius < limit)) return std::nullopt;
  const cv::Rect window = cv::Rect(static_cast<int>(expected.x - radius), static_cast<int>(expected.y - radius),
                                   static_cast<int>(2 * radius), static_cast<int>(2 * radius)) &
                          cv::Rect(0, 0, grey.cols, grey.rows);
  if (window.width < side || window.height < side) return std::nullopt;
  cv::Mat binary, labels, stats, centroids;
  cv::threshold(grey(window), binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  const int n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  std::optional<cv::Point2d> best;
  double bestDistance = radius;
  const double area = side * side;
  for (int i = 1; i < n; ++i) {
    const double a = stats.at<int>(i, cv::CC_STAT_AREA);
    const double w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if (a < 0.5 * area || a > 1.8 * area || w < 0.6 * h || h < 0.6 * w || a < 0.7 * w * h) continue;
    const cv::Point2d c(window.x + centroids.at<double>(i, 0), window.y + centroids.at<double>(i, 1));
    const double d = std::hypot(c.x - expected.x, c.y - expected.y);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

// Least-squares affine map taking `from` onto `to`, as a 3x3 matrix.
cv::Matx33d fitAffine(const std::array<cv::Point2f, 4>& from, const std::array<cv::Point2f, 4>& to) {
  cv::Mat a = cv::Mat::zeros(8, 6, CV_64F), b(8, 1, CV_64F), x;
  for (int i = 0; i < 4; ++i) {
    const auto& f = from[static_cast<std::size_t>(i)];
    const auto& t = to[static_cast<std::size_t>(i)];
    a.at<double>(2 * i, 0) = f.x;
    a.at<double>(2 * i, 1) = f.y;
    a.at<double>(2 * i, 2) = 1;
    a.at<double>(2 * i + 1, 3) = f.x;
    a.at<double>(2 * i + 1, 4) = f.y;
    a.at<double>(2 * i + 1, 5) = 1;
    b.at<double>(2 * i) = t.x;
    b.at<double>(2 * i + 1) = t.y;
  }
  cv::solve(a, b, x, cv::DECOMP_SVD);
  return {x.at<double>(0), x.at<double>(1), x.at<double>(2), x.at<double>(3), x.at<double>(4), x.at<double>(5), 0, 0, 1};
}

// A page with one corner marker missing (clipped by the scan's edge, torn,
// covered): the affine map of the three markers found (a scanner's page is
// flat; the code's corners are too coarse to add a perspective), checked
// against the code's four corners. nullopt when a corner lands more than
// `tolerance` mm from its place (a misread marker or code).
std::optional<cv::Matx33d> fromThreeMarkers(const std::array<cv::Point2f, 4>& markerMm,
                                            const std::array<cv::Point2f, 4>& markerPx, std::size_t missing,
                                            const std::array<cv::Point2f, 4>& qrMm,
                                            const std::array<cv::Point2f, 4>& qrPx, double tolerance = 2.5) {
  std::array<cv::Point2f, 3> mm, px;
  for (std::size_t i = 0, k = 0; i < 4; ++i)
    if (i != missing) {
      mm[k] = markerMm[i];
      px[k++] = markerPx[i];
    }
  const cv::Mat a = cv::getAffineTransform(mm.data(), px.data());
  const cv::Matx33d h(a.at<double>(0, 0), a.at<double>(0, 1), a.at<double>(0, 2), a.at<double>(1, 0), a.at<double>(1, 1),
                      a.at<double>(1, 2), 0, 0, 1);
  if (!(std::abs(cv::determinant(h)) > 1e-9)) return std::nullopt;
  const cv::Matx33d back = h.inv();
  for (std::size_t i = 0; i < 4; ++i) {
    const cv::Point2d p = apply(back, qrPx[i].x, qrPx[i].y);
    if (!(std::hypot(p.x - qrMm[i].x, p.y - qrMm[i].y) <= tolerance)) return std::nullopt;
  }
  return h;
}

// The page's QR code. Looked for first on a copy of about 100 dpi (our code's
// modules are 0.8 mm: 3 pixels there, and ZXing is 100 times faster than on
// a 300-dpi page), then on the page itself; positions are in page pixels.
ZXing::Result findCode(const cv::Mat& grey) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryRotate(false).setTryHarder(false);
  const double factor = 1200.0 / std::max(grey.cols, grey.rows);
  if (factor < 0.8) {
    const cv::Mat small = shrinkArea(grey, factor);
    ZXing::Result r = ZXing::ReadBarcode(
        ZXing::ImageView(small.data, small.cols, small.rows, ZXing::ImageFormat::Lum, static_cast<int>(small.step)), hints);
    if (r.isValid() && parseQrText(r.text())) {
      ZXing::Position p = r.position();
      for (auto& corner : p) corner = ZXing::PointI(static_cast<int>(std::lround(corner.x / factor)),
                                                    static_cast<int>(std::lround(corner.y / factor)));
      r.setPosition(p);
      return r;
    }
  }
  hints.setTryHarder(true).setTryRotate(true);
  // Harder search at full size, but not beyond about 450 dpi: it would take
  // seconds on a huge page for no better reading.
  const double limit = 5000.0 / std::max(grey.cols, grey.rows);
  if (limit >= 1.0)
    return ZXing::ReadBarcode(
        ZXing::ImageView(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum, static_cast<int>(grey.step)), hints);
  const cv::Mat smaller = shrinkArea(grey, limit);
  ZXing::Result r = ZXing::ReadBarcode(
      ZXing::ImageView(smaller.data, smaller.cols, smaller.rows, ZXing::ImageFormat::Lum, static_cast<int>(smaller.step)), hints);
  ZXing::Position p = r.position();
  for (auto& corner : p)
    corner = ZXing::PointI(static_cast<int>(std::lround(corner.x / limit)), static_cast<int>(std::lround(corner.y / limit)));
  r.setPosition(p);
  return r;
}

// ---- Photos: markers found from the code's own perspective ----------------

// A working copy for finding: about 4 pixels per mm (a marker is 24 pixels
// across), never larger than the page itself; `factor` is copy / page pixels.
struct Finder {
  cv::Mat small, background, level;  // grey copy, its paper light, and grey / light
  double factor = 1;
};

// The paper's light at every pixel of the copy: a closing wider than
// anything printed or written (markers 6 mm, bubbles 4.6 mm) leaves only the
// paper and the shade falling on it.
Finder makeFinder(const cv::Mat& grey, double pxPerMm) {
  Finder f;
  f.factor = std::min(1.0, 4.0 / pxPerMm);
  if (f.factor < 1.0) f.small = shrinkArea(grey, f.factor);
  else f.small = grey;
  const int k = 2 * static_cast<int>(std::lround(5.0 * pxPerMm * f.factor)) + 1;  // 10 mm
  cv::morphologyEx(f.small, f.background, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
  cv::blur(f.background, f.background, cv::Size(k, k));
  cv::max(f.background, 16, f.background);
  cv::divide(f.small, f.background, f.level, 200.0, CV_8UC1);  // paper at 200, black near 0
  return f;
}

struct Candidate {
  cv::Point2d centre;  // copy pixels
  double area = 0;     // copy pixels
};

// Dark squares on paper anywhere in the copy: solid, four-cornered (a disc,
// a filled bubble, fills its rectangle less), with paper all round them.
std::vector<Candidate> markerCandidates(const Finder& f, double minArea, double maxArea) {
  cv::Mat binary;
  cv::threshold(f.level, binary, 110, 255, cv::THRESH_BINARY_INV);  // under 55 % of the paper's light
  // Outer outlines of every dark component, also those inside another's
  // hole: the page is a hole in a dark tablecloth.
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(binary, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
  std::vector<Candidate> out;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    if (hierarchy[i][3] >= 0) continue;  // a hole's outline
    const auto& c = contours[i];
    const cv::Rect box = cv::boundingRect(c);
    if (static_cast<double>(box.area()) < minArea || static_cast<double>(box.area()) > 3.0 * maxArea) continue;
    const double area = cv::contourArea(c);
    if (area < minArea || area > maxArea) continue;
    const cv::RotatedRect rect = cv::minAreaRect(c);
    if (rect.size.width < 0.5 * rect.size.height || rect.size.height < 0.5 * rect.size.width) continue;
    // Four corners: simplified to four points, a square keeps its area and a
    // disc (a filled bubble) loses a third of it.
    std::vector<cv::Point> quad;
    const double perimeter = cv::arcLength(c, true);
    for (double e = 0.02; e <= 0.2 && (quad.empty() || quad.size() > 4); e += 0.02) cv::approxPolyDP(c, quad, e * perimeter, true);
    if (quad.size() != 4 || area > 1.2 * cv::contourArea(quad)) continue;
    // Solid: an outlined box has the same outline as a filled one.
    if (cv::countNonZero(binary(box)) < 0.8 * area) continue;
    // Paper around it: the ring from one to two half-sides out is bright.
    const int pad = std::max(box.width, box.height) / 2 + 2;
    const cv::Rect ring = cv::Rect(box.x - pad, box.y - pad, box.width + 2 * pad, box.height + 2 * pad) &
                          cv::Rect(0, 0, f.level.cols, f.level.rows);
    if (ring.area() < 4 * box.area()) continue;  // cut by the photo's edge
    const double ringSum = cv::sum(f.level(ring))[0] - cv::sum(f.level(box))[0];
    if (ringSum / (ring.area() - box.area()) < 150) continue;
    const cv::Moments m = cv::moments(c);
    out.push_back({cv::Point2d(m.m10 / m.m00, m.m01 / m.m00), area});
  }
  return out;
}

// Least-squares homography taking `from` onto `to` (at least four pairs),
// each side first centred and scaled to unit spread so the solution is well
// conditioned.
cv::Matx33d fitHomography(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to) {
  const auto normaliser = [](const std::vector<cv::Point2f>& p) {
    cv::Point2d mean;
    for (const auto& q : p) mean += cv::Point2d(q);
    mean /= static_cast<double>(p.size());
    double spread = 0;
    for (const auto& q : p) spread += cv::norm(cv::Point2d(q) - mean);
    const double k = std::sqrt(2.0) * static_cast<double>(p.size()) / std::max(spread, 1e-9);
    return cv::Matx33d(k, 0, -k * mean.x, 0, k, -k * mean.y, 0, 0, 1);
  };
  const cv::Matx33d nf = normaliser(from), nt = normaliser(to);
  cv::Mat a = cv::Mat::zeros(static_cast<int>(2 * from.size()), 9, CV_64F);
  for (std::size_t i = 0; i < from.size(); ++i) {
    const cv::Point2d f = apply(nf, from[i].x, from[i].y), t = apply(nt, to[i].x, to[i].y);
    const int r = static_cast<int>(2 * i);
    const double row1[9] = {f.x, f.y, 1, 0, 0, 0, -t.x * f.x, -t.x * f.y, -t.x};
    const double row2[9] = {0, 0, 0, f.x, f.y, 1, -t.y * f.x, -t.y * f.y, -t.y};
    for (int c = 0; c < 9; ++c) {
      a.at<double>(r, c) = row1[c];
      a.at<double>(r + 1, c) = row2[c];
    }
  }
  cv::Mat w, u, vt;
  cv::SVD::compute(a, w, u, vt, cv::SVD::FULL_UV);
  cv::Matx33d h;
  for (int k = 0; k < 9; ++k) h.val[k] = vt.at<double>(8, k);
  return nt.inv() * h * nf;
}

// Pixels per mm at `mm` of the page under `h`.
double localScale(const cv::Matx33d& h, cv::Point2d mm) {
  const cv::Point2d a = apply(h, mm.x - 1, mm.y), b = apply(h, mm.x + 1, mm.y);
  const cv::Point2d c = apply(h, mm.x, mm.y - 1), d = apply(h, mm.x, mm.y + 1);
  return std::sqrt(std::hypot(b.x - a.x, b.y - a.y) * std::hypot(d.x - c.x, d.y - c.y)) / 2;
}

// The marker's centre refined on the page itself: the dark component of
// about `side` pixels nearest `guess` in a window around it.
cv::Point2d refineMarker(const cv::Mat& grey, cv::Point2d guess, double side) {
  const int half = static_cast<int>(std::ceil(1.2 * side));
  const cv::Rect window = cv::Rect(static_cast<int>(guess.x) - half, static_cast<int>(guess.y) - half, 2 * half, 2 * half) &
                          cv::Rect(0, 0, grey.cols, grey.rows);
  if (window.width < side || window.height < side) return guess;
  cv::Mat binary, labels, stats, centroids;
  cv::threshold(grey(window), binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  const int n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  cv::Point2d best = guess;
  double bestDistance = 0.5 * side;
  for (int i = 1; i < n; ++i) {
    const double a = stats.at<int>(i, cv::CC_STAT_AREA);
    if (a < 0.4 * side * side || a > 2.0 * side * side) continue;
    const cv::Point2d c(window.x + centroids.at<double>(i, 0), window.y + centroids.at<double>(i, 1));
    const double d = std::hypot(c.x - guess.x, c.y - guess.y);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

struct MarkerFit {
  std::array<cv::Point2f, 4> px;  // page pixels, in the layout's marker order
  int missing = -1;               // the first marker not found, or -1
  cv::Mat light;                  // the paper's light, at `factor` times the page's pixels
  double factor = 1;
};

// The four markers of a page at any slant: the code's four corners give a
// perspective of the page; markers are taken one by one, nearest the code
// first, each the marker-like square nearest where the markers already
// found (with the code) put it, and the last fit must put the code back
// where it was read.
MarkerFit markersFromCode(const cv::Mat& grey, const Page& page, const std::array<cv::Point2f, 4>& qrMm,
                          const std::array<cv::Point2f, 4>& qrPx, double pxPerMm) {
  MarkerFit out;
  const Finder f = makeFinder(grey, pxPerMm);
  out.light = f.background;
  out.factor = f.factor;
  const double s = pxPerMm * f.factor;  // copy pixels per mm, near the code
  const double markerArea = kMarkerSize * kMarkerSize * s * s;
  const std::vector<Candidate> candidates = markerCandidates(f, 0.2 * markerArea, 4.0 * markerArea);
  std::vector<cv::Point2f> mm(qrMm.begin(), qrMm.end()), px;
  for (const auto& p : qrPx) px.emplace_back(p * static_cast<float>(f.factor));
  cv::Matx33d h = cv::getPerspectiveTransform(qrMm.data(), px.data());
  const cv::Point2d qrCentre(page.qr.x + page.qr.w / 2, page.qr.y + page.qr.h / 2);
  std::array<int, 4> order = {0, 1, 2, 3};
  std::array<cv::Point2d, 4> centreMm;
  for (std::size_t i = 0; i < 4; ++i) {
    const Box& m = page.markers[i];
    centreMm[i] = cv::Point2d(m.x + m.w / 2, m.y + m.h / 2);
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const auto d = [&](int i) { return cv::norm(centreMm[static_cast<std::size_t>(i)] - qrCentre); };
    return d(a) < d(b);
  });
  std::vector<bool> used(candidates.size(), false);
  std::array<cv::Point2d, 4> found;
  for (const int i : order) {
    const cv::Point2d want = centreMm[static_cast<std::size_t>(i)];
    const cv::Point2d expected = apply(h, want.x, want.y);
    const double scale = localScale(h, want);
    const double radius = (6.0 + 0.25 * cv::norm(want - qrCentre)) * scale;
    const double area = kMarkerSize * kMarkerSize * scale * scale;
    int best = -1;
    double bestDistance = radius;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const Candidate& c = candidates[k];
      if (used[k] || c.area < 0.45 * area || c.area > 2.2 * area) continue;
      const double d = cv::norm(c.centre - expected);
      if (std::isfinite(d) && d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(k);
      }
    }
    if (best < 0) {
      out.missing = i;
      return out;
    }
    used[static_cast<std::size_t>(best)] = true;
    found[static_cast<std::size_t>(i)] = candidates[static_cast<std::size_t>(best)].centre;
    mm.emplace_back(want);
    px.emplace_back(found[static_cast<std::size_t>(i)]);
    h = fitHomography(mm, px);
  }
  std::array<cv::Point2f, 4> markerMm;
  for (std::size_t i = 0; i < 4; ++i) {
    markerMm[i] = cv::Point2f(static_cast<float>(centreMm[i].x), static_cast<float>(centreMm[i].y));
    const double side = kMarkerSize * localScale(h, centreMm[i]) / f.factor;
    const cv::Point2d p = refineMarker(grey, found[i] / f.factor, side);
    out.px[i] = cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
  }
  return out;
}

// Whether the markers put the code where it was read (each corner within a
// sixth of the code's side): markers taken from print or clutter near their
// places do not.
bool codeFits(const std::array<cv::Point2f, 4>& markerMm, const std::array<cv::Point2f, 4>& markerPx,
              const std::array<cv::Point2f, 4>& qrMm, const std::array<cv::Point2f, 4>& qrPx) {
  const cv::Matx33d h = cv::getPerspectiveTransform(markerMm.data(), markerPx.data());
  const double side = cv::norm(qrPx[0] - qrPx[1]);
  for (std::size_t k = 0; k < 4; ++k)
    if (!(cv::norm(apply(h, qrMm[k].x, qrMm[k].y) - cv::Point2d(qrPx[k])) < side / 6)) return false;
  return true;
}

// The paper's light over the page at about 1 pixel per mm (`factor` is map /
// page pixels), as makeFinder measures it.
cv::Mat lightOf(const cv::Mat& grey, double pxPerMm, double& factor) {
  factor = std::min(1.0, 1.0 / pxPerMm);
  const cv::Mat small = shrinkArea(grey, factor);
  cv::Mat light;
  const int k = 2 * static_cast<int>(std::lround(5.0 * pxPerMm * factor)) + 1;  // 10 mm, wider than any mark
  cv::morphologyEx(small, light, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
  cv::blur(light, light, cv::Size(k, k));
  return light;
}

// `light` when it changes across the page (a photo's fall-off, a shadow:
// more than 12 % inside the markers' frame), else an empty map: a scanner's
// even light needs no evening out.
cv::Mat unevenLight(cv::Mat light, const cv::Matx33d& toImage, const Page& page, double factor) {
  // The spread is measured inside the markers' frame only: the table around
  // the page does not count.
  cv::Mat inside = cv::Mat::zeros(light.size(), CV_8UC1);
  std::vector<cv::Point> frame;
  for (const int i : {0, 1, 3, 2}) {  // round the frame
    const Box& m = page.markers[static_cast<std::size_t>(i)];
    const cv::Point2d p = apply(toImage, m.x + m.w / 2, m.y + m.h / 2);
    frame.emplace_back(static_cast<int>(p.x * factor), static_cast<int>(p.y * factor));
  }
  cv::fillConvexPoly(inside, frame, cv::Scalar(255));
  std::array<int, 256> histogram{};
  int total = 0;
  for (int y = 0; y < light.rows; ++y)
    for (int x = 0; x < light.cols; ++x)
      if (inside.at<std::uint8_t>(y, x) != 0) {
        ++histogram[light.at<std::uint8_t>(y, x)];
        ++total;
      }
  int low = 0, high = 255;
  for (int seen = 0, v = 0; v < 256; ++v) {
    seen += histogram[static_cast<std::size_t>(v)];
    if (seen <= total / 20) low = v;
    if (seen < total * 19 / 20) high = v + 1;
  }
  if (total == 0 || low >= 0.88 * high) return {};
  cv::max(light, 16, light);
  return light;
}

// sampleBubble on the bubble's square with the paper's light divided out:
// every pixel brought to what it would be under the brightest light.
BubbleEvidence sampleUnderLight(const cv::Mat& grey, const cv::Mat& light, double factor, cv::Point2d c, double r,
                                const ReadOptions& options) {
  const int half = static_cast<int>(std::ceil(1.5 * r)) + 2;
  const cv::Rect box = cv::Rect(static_cast<int>(std::lround(c.x)) - half, static_cast<int>(std::lround(c.y)) - half, 2 * half + 1,
                                2 * half + 1) &
                       cv::Rect(0, 0, grey.cols, grey.rows);
  cv::Mat patch(box.size(), CV_8UC1);
  // The light's bilinear weights: the columns' worked out once for the box.
  struct Column {
    int x0, x1;
    float fx;
  };
  std::vector<Column> columns(static_cast<std::size_t>(box.width));
  for (int x = 0; x < box.width; ++x) {
    const float lx = static_cast<float>((box.x + x + 0.5) * factor - 0.5);
    const int x0 = std::clamp(static_cast<int>(std::floor(lx)), 0, light.cols - 1);
    columns[static_cast<std::size_t>(x)] = {x0, std::min(x0 + 1, light.cols - 1), std::clamp(lx - static_cast<float>(x0), 0.0f, 1.0f)};
  }
  for (int y = 0; y < box.height; ++y) {
    const std::uint8_t* in = grey.ptr<std::uint8_t>(box.y + y) + box.x;
    auto* out = patch.ptr<std::uint8_t>(y);
    const float ly = static_cast<float>((box.y + y + 0.5) * factor - 0.5);
    const int y0 = std::clamp(static_cast<int>(std::floor(ly)), 0, light.rows - 1), y1 = std::min(y0 + 1, light.rows - 1);
    const float fy = std::clamp(ly - static_cast<float>(y0), 0.0f, 1.0f);
    const std::uint8_t* top = light.ptr<std::uint8_t>(y0);
    const std::uint8_t* bottom = light.ptr<std::uint8_t>(y1);
    for (int x = 0; x < box.width; ++x) {
      const Column& c = columns[static_cast<std::size_t>(x)];
      const float fx = c.fx;
      const float l = (1 - fy) * ((1 - fx) * top[c.x0] + fx * top[c.x1]) + fy * ((1 - fx) * bottom[c.x0] + fx * bottom[c.x1]);
      out[x] = cv::saturate_cast<std::uint8_t>(230.0f * in[x] / l);
    }
  }
  BubbleEvidence e = sampleBubble(patch, c - cv::Point2d(box.x, box.y), r, options);
  e.centre = c;
  return e;
}

}  // namespace

// Darkness and cover of the bubble of radius `r` pixels at `c`, against the
// paper around it (a high percentile of the square of side 2 * paperReach * r).
BubbleEvidence sampleBubble(const cv::Mat& grey, cv::Point2d c, double r, const ReadOptions& o, double paperReach) {
  BubbleEvidence e;
  e.centre = c;
  const int half = static_cast<int>(std::ceil(paperReach * r));
  const int cx = static_cast<int>(std::lround(c.x)), cy = static_cast<int>(std::lround(c.y));
  std::array<int, 256> histogram{};
  int total = 0;
  for (int y = std::max(0, cy - half); y <= std::min(grey.rows - 1, cy + half); ++y) {
    const std::uint8_t* row = grey.ptr<std::uint8_t>(y);
    for (int x = std::max(0, cx - half); x <= std::min(grey.cols - 1, cx + half); ++x) {
      ++histogram[row[x]];
      ++total;
    }
  }
  if (total == 0) return e;
  int paper = 255;
  for (int seen = 0, v = 0; v < 256; ++v) {
    seen += histogram[static_cast<std::size_t>(v)];
    if (seen >= total * 8 / 10) {
      paper = v;
      break;
    }
  }
  paper = std::max(paper, 32);  // a black patch is no paper to measure against
  const double inner = 0.6 * r;
  const double inked = paper * (1.0 - o.inkLevel);
  double sum = 0;
  int count = 0, dark = 0;
  const int ri = static_cast<int>(std::ceil(inner));
  for (int y = std::max(0, cy - ri); y <= std::min(grey.rows - 1, cy + ri); ++y) {
    const std::uint8_t* row = grey.ptr<std::uint8_t>(y);
    for (int x = std::max(0, cx - ri); x <= std::min(grey.cols - 1, cx + ri); ++x) {
      if ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) > inner * inner) continue;
      sum += row[x];
      ++count;
      if (row[x] < inked) ++dark;
    }
  }
  if (count == 0) return e;
  e.darkness = std::clamp(1.0 - sum / count / paper, 0.0, 1.0);
  e.cover = static_cast<double>(dark) / count;
  return e;
}

void classifyField(FieldReading& f, const ReadOptions& o) {
  std::vector<const BubbleEvidence*> filled, doubtful;
  for (const auto& b : f.bubbles) {
    if (b.cover >= o.filledCover && b.darkness >= o.filledDarkness) filled.push_back(&b);
    else if (b.cover - b.emptyCover >= o.blankCover || b.darkness >= o.blankDarkness) doubtful.push_back(&b);
  }
  f.value.clear();
  f.reason.clear();
  if (!doubtful.empty()) {
    f.mark = Mark::Uncertain;
    std::string names;
    for (const auto* b : doubtful) names += (names.empty() ? "" : ", ") + b->value;
    f.reason = (filled.empty() ? "faint or partial mark on " : "faint or partial mark beside a mark on ") + names;
    return;
  }
  if (filled.empty()) {
    f.mark = Mark::Blank;
    return;
  }
  if (filled.size() == 1) {
    f.mark = Mark::One;
    f.value = filled[0]->value;
    return;
  }
  std::sort(filled.begin(), filled.end(), [](auto* a, auto* b) { return a->darkness > b->darkness; });
  if (filled.back()->darkness < o.runnerUpShare * filled.front()->darkness) {
    f.mark = Mark::Uncertain;
    f.reason = filled.back()->value + " is much lighter than " + filled.front()->value + " (an erasure?)";
    return;
  }
  f.mark = Mark::Several;
}

PageReading readPage(const cv::Mat& scan, const ReadOptions& options) {
  PageReading out;
  CV_Assert(scan.type() == CV_8UC1);
  // A black-and-white scan is judged by the share of black over each area.
  const cv::Mat grey = areaAverage(scan);
  const ZXing::Result code = findCode(grey);
  if (!code.isValid()) {
    out.problem = "no sheet code found (a blank page, another document, or a damaged code)";
    return out;
  }
  const auto info = parseQrText(code.text());
  if (!info) {
    out.problem = "the code \"" + code.text().substr(0, 60) + "\" names no sheet of this program";
    return out;
  }
  out.info = *info;
  const SheetLayout layout = buildLayout(info->design);
  const Page& page = layout.pages[static_cast<std::size_t>(info->page - 1)];

  // First estimate from the code's corners (the symbol's own orientation:
  // top-left, top-right, bottom-right, bottom-left).
  const auto& q = code.position();
  const std::array<cv::Point2f, 4> qrMm = {cv::Point2f(page.qr.x, page.qr.y), cv::Point2f(page.qr.x + page.qr.w, page.qr.y),
                                           cv::Point2f(page.qr.x + page.qr.w, page.qr.y + page.qr.h),
                                           cv::Point2f(page.qr.x, page.qr.y + page.qr.h)};
  const std::array<cv::Point2f, 4> qrPx = {cv::Point2f(q.topLeft().x, q.topLeft().y), cv::Point2f(q.topRight().x, q.topRight().y),
                                           cv::Point2f(q.bottomRight().x, q.bottomRight().y),
                                           cv::Point2f(q.bottomLeft().x, q.bottomLeft().y)};
  // Affine, not perspective: the code is small, and a perspective fitted to
  // its corners swings wildly at the far corners of the page.
  const cv::Matx33d first = fitAffine(qrMm, qrPx);
  const cv::Point2d o = apply(first, 0, 0), e = apply(first, 10, 0);
  const double scale = std::hypot(e.x - o.x, e.y - o.y) / 10.0;  // pixels per mm
  if (!(scale > 1.0)) {  // below 25 dpi nothing can be read
    out.problem = "the page is too small to read (under 25 dpi)";
    return out;
  }

  std::array<cv::Point2f, 4> markerMm, markerPx;
  cv::Mat lightMap;  // the paper's light, when the search for markers measured it
  double lightFactor = 1;
  std::vector<std::size_t> missing;  // markers not where the code's affine guess puts them
  for (std::size_t i = 0; i < 4; ++i) {
    const Box& m = page.markers[i];
    markerMm[i] = cv::Point2f(static_cast<float>(m.x + m.w / 2), static_cast<float>(m.y + m.h / 2));
    const auto found = findMarker(grey, apply(first, markerMm[i].x, markerMm[i].y), 8.0 * scale, m.w * scale);
    if (found) markerPx[i] = cv::Point2f(static_cast<float>(found->x), static_cast<float>(found->y));
    else missing.push_back(i);
  }
  static const char* const kCorner[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
  if (!missing.empty() || !codeFits(markerMm, markerPx, qrMm, qrPx)) {  // a photo at a slant: the code's own perspective
    const MarkerFit fit = markersFromCode(grey, page, qrMm, qrPx, scale);
    if (fit.missing < 0 && codeFits(markerMm, fit.px, qrMm, qrPx)) {
      markerPx = fit.px;
      lightMap = fit.light;
      lightFactor = fit.factor;
      missing.clear();
    } else if (missing.size() != 1) {
      // One marker cut off or covered is read from the other three below.
      if (missing.empty() && fit.missing < 0) {
        out.problem = "the corner markers found do not agree with the sheet code (a torn, folded or covered page?)";
      } else if (missing.size() <= 1) {
        out.problem = std::string("the ") + kCorner[fit.missing >= 0 ? static_cast<std::size_t>(fit.missing) : missing.front()] +
                      " corner marker is missing or damaged";
      } else {
        out.problem = std::to_string(missing.size()) + " corner markers are missing or damaged (";
        for (std::size_t k = 0; k < missing.size(); ++k) out.problem += (k > 0 ? ", " : "") + std::string(kCorner[missing[k]]);
        out.problem += ")";
      }
      return out;
    }
  }
  const auto h = missing.empty() ? std::optional(cv::Matx33d(cv::getPerspectiveTransform(markerMm.data(), markerPx.data())))
                                 : fromThreeMarkers(markerMm, markerPx, missing.front(), qrMm, qrPx);
  if (!h) {
    out.problem = std::string("the ") + kCorner[missing.front()] + " corner marker is missing and the other three do not fit the code";
    return out;
  }
  out.toImage = *h;

  // Light that changes across the page (a photo's fall-off, a shadow) is
  // evened out before the bubbles are judged; a flat scan is read as it is.
  if (lightMap.empty()) lightMap = lightOf(grey, scale, lightFactor);
  const cv::Mat light = unevenLight(lightMap, *h, page, lightFactor);
  for (const Bubble& b : page.bubbles) {
    if (out.fields.empty() || out.fields.back().field != b.field) out.fields.push_back(FieldReading{b.field, {}, {}, {}, {}});
    const cv::Point2d c = apply(*h, b.x, b.y);
    const cv::Point2d side = apply(*h, b.x + b.w / 2, b.y);
    const double r = std::hypot(side.x - c.x, side.y - c.y);
    const bool inside = std::isfinite(r) && c.x - 1.5 * r >= 0 && c.y - 1.5 * r >= 0 && c.x + 1.5 * r < grey.cols &&
                        c.y + 1.5 * r < grey.rows && r < grey.cols;
    if (!inside) {
      out.fields.clear();
      out.problem = "the page is cut: bubbles lie outside the image";
      return out;
    }
    BubbleEvidence ev = light.empty() ? sampleBubble(grey, c, r, options) : sampleUnderLight(grey, light, lightFactor, c, r, options);
    ev.value = b.value;
    out.fields.back().bubbles.push_back(ev);
  }
  for (auto& f : out.fields) classifyField(f, options);
  out.sheet = true;
  return out;
}

}  // namespace veltrane::paper
