#include "paper/mark_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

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
    cv::Mat small;
    cv::resize(grey, small, cv::Size(), factor, factor, cv::INTER_AREA);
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
  cv::Mat smaller;
  cv::resize(grey, smaller, cv::Size(), limit, limit, cv::INTER_AREA);
  ZXing::Result r = ZXing::ReadBarcode(
      ZXing::ImageView(smaller.data, smaller.cols, smaller.rows, ZXing::ImageFormat::Lum, static_cast<int>(smaller.step)), hints);
  ZXing::Position p = r.position();
  for (auto& corner : p)
    corner = ZXing::PointI(static_cast<int>(std::lround(corner.x / limit)), static_cast<int>(std::lround(corner.y / limit)));
  r.setPosition(p);
  return r;
}

}  // namespace

// Darkness and cover of the bubble of radius `r` pixels at `c`, against the
// paper around it (a high percentile of the square of side 3r).
BubbleEvidence sampleBubble(const cv::Mat& grey, cv::Point2d c, double r, const ReadOptions& o) {
  BubbleEvidence e;
  e.centre = c;
  const int half = static_cast<int>(std::ceil(1.5 * r));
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
    else if (b.cover >= o.blankCover || b.darkness >= o.blankDarkness) doubtful.push_back(&b);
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
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < 4; ++i) {
    const Box& m = page.markers[i];
    markerMm[i] = cv::Point2f(static_cast<float>(m.x + m.w / 2), static_cast<float>(m.y + m.h / 2));
    const auto found = findMarker(grey, apply(first, markerMm[i].x, markerMm[i].y), 8.0 * scale, m.w * scale);
    if (found) markerPx[i] = cv::Point2f(static_cast<float>(found->x), static_cast<float>(found->y));
    else missing.push_back(i);
  }
  static const char* const kCorner[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
  if (missing.size() > 1) {
    out.problem = std::to_string(missing.size()) + " corner markers are missing or damaged (";
    for (std::size_t k = 0; k < missing.size(); ++k) out.problem += (k > 0 ? ", " : "") + std::string(kCorner[missing[k]]);
    out.problem += ")";
    return out;
  }
  const auto h = missing.empty() ? std::optional(cv::Matx33d(cv::getPerspectiveTransform(markerMm.data(), markerPx.data())))
                                 : fromThreeMarkers(markerMm, markerPx, missing.front(), qrMm, qrPx);
  if (!h) {
    out.problem = std::string("the ") + kCorner[missing.front()] + " corner marker is missing and the other three do not fit the code";
    return out;
  }
  out.toImage = *h;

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
    BubbleEvidence ev = sampleBubble(grey, c, r, options);
    ev.value = b.value;
    out.fields.back().bubbles.push_back(ev);
  }
  for (auto& f : out.fields) classifyField(f, options);
  out.sheet = true;
  return out;
}

}  // namespace veltrane::paper
