/*
 * Reads a JSON bubble-sheet template into a SheetTemplate and reads one greyscale page against it.
 * parseTemplate checks every key through Parser, which throws PaperError naming the file and the
 * place. It expands each field block into fields with bubble positions in template units, joins
 * fields under custom labels, and chooses the ID columns, the q<N> questions and the numeric
 * fields. loadTemplate reads the file, parses it and loads the marker image that CropOnMarkers
 * needs into t.marker, so readTemplatePage with that pre-processor needs a template from
 * loadTemplate. readTemplatePage runs the pre-processors in template order, scales template units
 * to the resulting image, shifts each block by blockShifts, then samples and classifies every
 * field.
 */
#include "paper/template_sheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "core/text.h"
#include "paper/area_shrink.h"
#include "paper/bilevel.h"
#include "paper/page_images.h"

namespace veltrane::paper {

namespace {

using json = nlohmann::ordered_json;

// Bounds that keep a mistaken or hostile template from taking the memory:
// far above any real form (200 questions of 10 choices and an ID of 20
// columns are 2,200 bubbles).
constexpr std::size_t kMaxFields = 2000;
// A block's bubbleValues list may hold from 1 to this many values.
constexpr std::size_t kMaxValues = 50;
// Page, bubble and gap sizes are limited to 1..this value (gaps from 0), and block origins to plus
// or minus this value.
constexpr double kMaxDimension = 20000;
// Upper bound for every blur and morphology kernel size a pre-processor may ask for.
constexpr int kMaxKernel = 99;

// Block alignment: how far a block may move, as a share of the distance
// between neighbouring bubbles, and how much darker its discs must get.
constexpr double kAlignReach = 0.45;
// A block moves only when its best score is at least 5 % above the score where the template puts
// it: with 1000 there, the best must reach 1050.
constexpr double kAlignGain = 1.05;
// The paper a bubble is measured against: the square of half-side this many
// bubble radii. A template's bubble may be smaller than the printed one, and
// a mark then covers the whole of a smaller square.
constexpr double kPaperReach = 3.0;

// Holds the shown name (the file as the user gave it) so that each error starts with it. Every
// check either returns a valid value or throws through fail, so callers never test results.
struct Parser {
  std::string shown;

  // Builds "shown: where: what", leaving out "where: " when where is empty, as for errors about
  // the whole template.
  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw PaperError(shown + ": " + (where.empty() ? "" : where + ": ") + what);
  }

  // The range test is written as a negated conjunction, so any value that compares false both
  // ways, such as NaN, fails as well as one outside low..high.
  double number(const json& v, const std::string& where, double low, double high) const {
    if (!v.is_number()) fail(where, "expected a number, found " + v.dump().substr(0, 40));
    const double d = v.get<double>();
    if (!(d >= low && d <= high)) fail(where, "expected a number from " + format(low) + " to " + format(high) + ", found " + v.dump());
    return d;
  }
  // Trims the zeros that std::to_string leaves: 1.5 gives "1.500000" and then "1.5"; 20000 gives
  // "20000.000000", then "20000." and "20000".
  static std::string format(double d) {
    std::string s = std::to_string(d);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  // Both numbers of the pair must lie in the same range; errors name the same place for either.
  std::array<double, 2> pair(const json& v, const std::string& where, double low, double high) const {
    if (!v.is_array() || v.size() != 2) fail(where, "expected two numbers [x, y], found " + v.dump().substr(0, 40));
    return {number(v[0], where, low, high), number(v[1], where, low, high)};
  }
  std::string text(const json& v, const std::string& where) const {
    if (!v.is_string()) fail(where, "expected a text, found " + v.dump().substr(0, 40));
    return v.get<std::string>();
  }
  // Returns the value it checked, so a caller can check and bind a reference in one step.
  const json& object(const json& v, const std::string& where) const {
    if (!v.is_object()) fail(where, "expected an object {...}");
    return v;
  }
  // Only rejects keys outside known; it does not ask for any key to be present, which each caller
  // checks itself. A misspelt option therefore fails instead of being ignored.
  void onlyKeys(const json& v, const std::string& where, std::initializer_list<const char*> known) const {
    for (const auto& item : v.items())
      if (std::none_of(known.begin(), known.end(), [&](const char* k) { return item.key() == k; }))
        fail(where, "unknown key \"" + item.key() + "\"");
  }
  // Accepts whole odd numbers from 1 to kMaxKernel: 3 passes, while 4 and 2.5 fail.
  int kernel(const json& v, const std::string& where) const {
    const double d = number(v, where, 1, kMaxKernel);
    if (d != std::floor(d) || static_cast<int>(d) % 2 == 0) fail(where, "expected an odd whole number, found " + v.dump());
    return static_cast<int>(d);
  }

  // "q1..20" -> q1, q2, ..., q20; any other label stays as it is.
  std::vector<std::string> labels(const json& v, const std::string& where) const {
    // An empty list fails here, so every block and custom label names at least one field.
    if (!v.is_array() || v.empty()) fail(where, "expected a list of labels such as [\"q1..20\"]");
    std::vector<std::string> out;
    for (const json& item : v) {
      const std::string label = text(item, where);
      const auto dots = label.find("..");
      if (dots == std::string::npos) {
        if (label.empty()) fail(where, "an empty label");
        out.push_back(label);
      } else {
        // Walks back from ".." over digits to split the prefix from the first number: "q1..20"
        // gives prefix "q", first "1", last "20".
        std::size_t digits = dots;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(label[digits - 1]))) --digits;
        const std::string prefix = label.substr(0, digits), first = label.substr(digits, dots - digits),
                          last = label.substr(dots + 2);
        const auto isNumber = [](const std::string& s) {
          // At most six digits, so std::stoi below cannot overflow an int.
          return !s.empty() && s.size() <= 6 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        // A range needs a prefix: "1..5" fails, as does "q1..x" or "q..5".
        if (prefix.empty() || !isNumber(first) || !isNumber(last))
          fail(where, "expected a label range such as \"q1..20\", found \"" + label + "\"");
        const int from = std::stoi(first), to = std::stoi(last);
        if (from > to) fail(where, "the range \"" + label + "\" runs backwards");
        // A range of more than kMaxFields labels fails before any is made: "q1..2000" gives 2000
        // labels and passes, "q1..2001" fails.
        if (static_cast<std::size_t>(to - from) >= kMaxFields) fail(where, "the range \"" + label + "\" is too long");
        for (int n = from; n <= to; ++n) out.push_back(prefix + std::to_string(n));
      }
      // Checked after each item, so the total over all items of one list stays at most kMaxFields.
      if (out.size() > kMaxFields) fail(where, "more than " + std::to_string(kMaxFields) + " fields");
    }
    return out;
  }
};

// Built-in field types: values and the direction their bubbles run.
struct FieldType {
  // The value each bubble of a field stands for, in the order the bubbles are laid out.
  std::vector<std::string> values;
  // True when a field's bubbles run left to right and fields stack downwards; false swaps the two.
  bool horizontal = true;
};
// Unknown names give nullopt, which the caller turns into an error. The two integer types run
// vertically, and QTYPE_INT_FROM_1 puts 0 after 9.
std::optional<FieldType> builtIn(const std::string& name) {
  if (name == "QTYPE_MCQ4") return FieldType{{"A", "B", "C", "D"}, true};
  if (name == "QTYPE_MCQ5") return FieldType{{"A", "B", "C", "D", "E"}, true};
  if (name == "QTYPE_INT") return FieldType{{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, false};
  if (name == "QTYPE_INT_FROM_1") return FieldType{{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, false};
  return std::nullopt;
}

// Checks one pre-processor entry; index names it in errors as preProcessors[i]. A missing options
// object counts as empty, so each kind keeps its defaults, and an unknown name fails.
PreProcessor parsePreProcessor(const Parser& p, const json& item, std::size_t index) {
  const std::string where = "preProcessors[" + std::to_string(index) + "]";
  p.object(item, where);
  p.onlyKeys(item, where, {"name", "options"});
  if (!item.contains("name")) p.fail(where, "the pre-processor has no name");
  const std::string name = p.text(item["name"], where + ".name");
  // A static empty object, so the reference bound below stays valid after this function returns.
  static const json kNoOptions = json::object();
  const json& options = item.contains("options") ? p.object(item["options"], name + ".options") : kNoOptions;
  const std::string& at = name;
  PreProcessor out;
  if (name == "CropPage") {
    out.kind = PreProcessor::Kind::CropPage;
    p.onlyKeys(options, at, {"morphKernel"});
    // CropPage's closing kernel defaults to 10 by 10; given values are cut to whole numbers.
    out.kernelW = out.kernelH = 10;
    if (options.contains("morphKernel")) {
      const auto k = p.pair(options["morphKernel"], at + ".morphKernel", 1, kMaxKernel);
      out.kernelW = static_cast<int>(k[0]);
      out.kernelH = static_cast<int>(k[1]);
    }
  } else if (name == "CropOnMarkers") {
    out.kind = PreProcessor::Kind::CropOnMarkers;
    p.onlyKeys(options, at,
               {"relativePath", "sheetToMarkerWidthRatio", "marker_rescale_range", "marker_rescale_steps",
                "min_matching_threshold", "max_matching_variation", "apply_erode_subtract"});
    MarkerSearch& m = out.markers;
    // The marker image is required; loadTemplate later resolves this path against the template's
    // folder.
    if (!options.contains("relativePath")) p.fail(at, "relativePath (the marker image) is missing");
    m.relativePath = p.text(options["relativePath"], at + ".relativePath");
    if (m.relativePath.empty()) p.fail(at, "relativePath (the marker image) is empty");
    if (options.contains("sheetToMarkerWidthRatio"))
      m.sheetToMarkerWidthRatio = p.number(options["sheetToMarkerWidthRatio"], at + ".sheetToMarkerWidthRatio", 1.5, 500);
    if (options.contains("marker_rescale_range")) {
      // Marker sizes are percentages of the expected size, from 5 to 500, with the low end not
      // above the high end.
      const auto r = p.pair(options["marker_rescale_range"], at + ".marker_rescale_range", 5, 500);
      if (r[0] > r[1]) p.fail(at + ".marker_rescale_range", "the range runs backwards");
      m.rescaleLow = r[0];
      m.rescaleHigh = r[1];
    }
    if (options.contains("marker_rescale_steps")) {
      const double s = p.number(options["marker_rescale_steps"], at + ".marker_rescale_steps", 1, 50);
      // Any fraction of the step count is dropped, so 4.7 gives 4 steps.
      m.rescaleSteps = static_cast<int>(s);
    }
    if (options.contains("min_matching_threshold"))
      m.minMatch = p.number(options["min_matching_threshold"], at + ".min_matching_threshold", 0, 1);
    if (options.contains("max_matching_variation"))
      m.maxVariation = p.number(options["max_matching_variation"], at + ".max_matching_variation", 0, 2);
    if (options.contains("apply_erode_subtract")) {
      // Only a JSON true or false is accepted, not 0 or 1.
      if (!options["apply_erode_subtract"].is_boolean()) p.fail(at + ".apply_erode_subtract", "expected true or false");
      m.erodeSubtract = options["apply_erode_subtract"].get<bool>();
    }
  } else if (name == "GaussianBlur") {
    out.kind = PreProcessor::Kind::GaussianBlur;
    p.onlyKeys(options, at, {"kSize", "sigmaX"});
    if (options.contains("kSize")) {
      const json& k = options["kSize"];
      // kSize must be two odd whole numbers; without it the PreProcessor's own kernel sizes stand.
      if (!k.is_array() || k.size() != 2) p.fail(at + ".kSize", "expected two odd numbers [w, h]");
      out.kernelW = p.kernel(k[0], at + ".kSize");
      out.kernelH = p.kernel(k[1], at + ".kSize");
    }
    if (options.contains("sigmaX")) out.sigma = p.number(options["sigmaX"], at + ".sigmaX", 0, 100);
  } else if (name == "MedianBlur") {
    out.kind = PreProcessor::Kind::MedianBlur;
    p.onlyKeys(options, at, {"kSize"});
    // The median kernel defaults to 5 and is square, as medianBlur needs.
    out.kernelW = out.kernelH = 5;
    if (options.contains("kSize")) out.kernelW = out.kernelH = p.kernel(options["kSize"], at + ".kSize");
  } else if (name == "Levels") {
    out.kind = PreProcessor::Kind::Levels;
    p.onlyKeys(options, at, {"low", "high", "gamma"});
    if (options.contains("low")) out.low = p.number(options["low"], at + ".low", 0, 1);
    if (options.contains("high")) out.high = p.number(options["high"], at + ".high", 0, 1);
    if (options.contains("gamma")) out.gamma = p.number(options["gamma"], at + ".gamma", 0.01, 100);
    // Checked after defaults and given values are both in place, so readTemplatePage never divides
    // by high minus low of zero or less.
    if (out.low >= out.high) p.fail(at, "low must be below high");
  } else {
    p.fail(where, "the pre-processor \"" + name +
                      "\" is not supported (CropPage, CropOnMarkers, GaussianBlur, MedianBlur and Levels are)");
  }
  return out;
}

// Compares after toUpper, so "roll" matches "Roll".
bool equalNoCase(const std::string& a, const std::string& b) { return toUpper(a) == toUpper(b); }

// The question number of a label "q<N>", or 0.
int questionNumber(const std::string& label) {
  // Accepts "q" and one to four digits: "q12" gives 12, while "Q1", "q", "q1a" and "q00001" give
  // 0. "q0" also gives 0 and so never counts as a question.
  if (label.size() < 2 || label.size() > 5 || label[0] != 'q') return 0;
  if (!std::all_of(label.begin() + 1, label.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return std::stoi(label.substr(1));
}

// ---- Reading -------------------------------------------------------------

cv::Mat warpQuad(const cv::Mat& img, const std::array<cv::Point2f, 4>& quad) {  // tl, tr, br, bl
  // The output size is the longer of each pair of opposite edges. Sizes under 16 px or above three
  // times the image's width plus height give an empty Mat, which callers treat as no page.
  const auto dist = [](cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); };
  const float w = std::max(dist(quad[0], quad[1]), dist(quad[3], quad[2]));
  const float h = std::max(dist(quad[0], quad[3]), dist(quad[1], quad[2]));
  if (!(w >= 16 && h >= 16 && w <= 3.0f * static_cast<float>(img.cols + img.rows) && h <= 3.0f * static_cast<float>(img.cols + img.rows)))
    return {};
  const std::array<cv::Point2f, 4> to = {cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
  const cv::Mat m = cv::getPerspectiveTransform(quad.data(), to.data());
  cv::Mat out;
  cv::warpPerspective(img, out, m, cv::Size(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))), cv::INTER_LINEAR,
                      cv::BORDER_REPLICATE);
  return out;
}

// The four corners of an outline that is a page: its hull simplified until
// four corners are left, which the outline must fill (80 %). A photo's page
// is seldom an exact quadrangle: its edges bow, a corner is dog-eared, a
// hand or a strip of shadow cuts into it.
std::optional<std::vector<cv::Point>> fourCorners(const std::vector<cv::Point>& outline) {
  // The loop tries tolerances of 1 % to 10 % of the hull's perimeter until exactly four vertices
  // remain; fewer than four ends at once, since a larger tolerance only removes more.
  std::vector<cv::Point> hull, poly;
  cv::convexHull(outline, hull);
  const double perimeter = cv::arcLength(hull, true);
  for (double e = 0.01; e <= 0.1 && poly.size() != 4; e += 0.01) {
    cv::approxPolyDP(hull, poly, e * perimeter, true);
    if (poly.size() < 4) return std::nullopt;
  }
  if (poly.size() != 4 || !cv::isContourConvex(poly)) return std::nullopt;
  // The outline must cover at least 80 % of its quadrangle, so an L-shaped or torn outline is not
  // taken for a page.
  if (cv::contourArea(outline) < 0.8 * cv::contourArea(poly)) return std::nullopt;
  return poly;
}

// The page's outline on a photographed or scanned background: the largest
// four-cornered outline covering at least a 25th of the image, one lying
// inside the frame first. A scan whose border is paper all round is the page
// itself.
std::optional<cv::Mat> cropPage(const cv::Mat& img, int kernelW, int kernelH) {
  // Works on a copy whose longer side is at most 1000 px: a 4000 px photo gives factor 0.25, and
  // the kernel 10 becomes 2 below.
  const double factor = std::min(1.0, 1000.0 / std::max(img.cols, img.rows));
  const cv::Mat small = shrinkArea(img, factor);
  cv::Mat closed, binary;
  const int kw = std::max(1, static_cast<int>(kernelW * factor)), kh = std::max(1, static_cast<int>(kernelH * factor));
  // Closing removes dark details smaller than the kernel, such as print on the page, so the bright
  // page becomes one solid region for the threshold.
  cv::morphologyEx(small, closed, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kw, kh)));
  // Otsu chooses the level; it is kept to check later that the border was split from something
  // darker.
  const double level = cv::threshold(closed, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  // A phone photo may show the page small, among other bright things (a
  // cushion, the floor): those run out of the frame, the page lies inside it.
  // An outline inside the frame wins over a larger one touching its edge.
  const double minArea = small.total() / 25.0;
  std::optional<std::vector<cv::Point>> best;
  // The search starts at minArea, so an outline under a 25th of the image never wins.
  double bestArea = minArea;
  bool bestInside = false;
  for (const auto& c : contours) {
    const cv::Rect box = cv::boundingRect(c);
    const bool inside = box.x > 1 && box.y > 1 && box.x + box.width < small.cols - 1 && box.y + box.height < small.rows - 1;
    // Once an outline inside the frame is held, outlines touching the edge are skipped without
    // further work.
    if (!inside && bestInside) continue;
    const auto poly = fourCorners(c);
    if (!poly) continue;
    const double area = cv::contourArea(*poly);
    // A larger outline wins, except that the first inside outline of at least minArea replaces a
    // touching one of any size.
    if (area >= bestArea || (inside && !bestInside && area >= minArea)) {
      bestArea = area;
      best = poly;
      bestInside = inside;
    }
  }
  // A page that fills the scan: its quadrangle is the whole image, or no
  // outline is found and the border is paper.
  if (!best || bestArea > 0.97 * static_cast<double>(small.total())) {
    // A band of a 50th of the height along all four edges: rectangle draws its thick line centred
    // on the image edge, so with 1000 rows the 40 px line leaves about 20 px inside.
    const int band = std::max(1, small.rows / 50);
    cv::Mat border = cv::Mat::zeros(small.size(), CV_8UC1);
    cv::rectangle(border, cv::Rect(0, 0, small.cols, small.rows), cv::Scalar(255), 2 * band);
    // The share of the border band that came out bright in the threshold.
    const double paper = cv::countNonZero(binary & border) / std::max(1.0, static_cast<double>(cv::countNonZero(border)));
    // A bright border and a real Otsu level mean the scan is the page: the full-size image is
    // returned uncropped. Otherwise a found outline is still warped below.
    if (paper >= 0.9 && level > 0) return img;
    if (!best) return std::nullopt;
  }
  std::array<cv::Point2f, 4> quad;
  const auto& q = *best;
  // Takes the extreme vertex by a rule and scales it back to full size. For (10,10), (90,12),
  // (88,95), (8,92): x+y gives top-left (10,10) and bottom-right (88,95); x−y gives top-right
  // (90,12) and bottom-left (8,92).
  auto pick = [&](auto better) {
    cv::Point p = q[0];
    for (const auto& v : q)
      if (better(v, p)) p = v;
    return cv::Point2f(static_cast<float>(p.x / factor), static_cast<float>(p.y / factor));
  };
  quad[0] = pick([](cv::Point a, cv::Point b) { return a.x + a.y < b.x + b.y; });
  quad[2] = pick([](cv::Point a, cv::Point b) { return a.x + a.y > b.x + b.y; });
  quad[1] = pick([](cv::Point a, cv::Point b) { return a.x - a.y > b.x - b.y; });
  quad[3] = pick([](cv::Point a, cv::Point b) { return a.x - a.y < b.x - b.y; });
  cv::Mat out = warpQuad(img, quad);
  if (out.empty()) return std::nullopt;
  return out;
}

// The four marker centres (tl, tr, br, bl), each the best match in its own
// quarter of the page over the marker sizes the template allows: every
// corner finds its own size, so a page scaled unevenly (a skewed scan, a
// phone held at an angle) still matches.
struct MarkerFind {
  std::array<cv::Point2f, 4> centres;
  std::string problem;
};
// Searches on a copy at most 800 px wide. The expected marker width is that width over
// sheetToMarkerWidthRatio when set (800 / 20 = 40 px), else the marker image scaled as the
// template's width is to the page's.
MarkerFind findMarkers(const cv::Mat& img, const cv::Mat& marker, const MarkerSearch& m, double templateWidth) {
  MarkerFind out;
  const double factor = std::min(1.0, 800.0 / img.cols);
  const cv::Mat small = shrinkArea(img, factor);
  const double expected = m.sheetToMarkerWidthRatio > 0 ? small.cols / m.sheetToMarkerWidthRatio
                                                        : marker.cols * small.cols / templateWidth;
  const double aspect = static_cast<double>(marker.rows) / marker.cols;
  const int hw = small.cols / 2, hh = small.rows / 2;
  const std::array<cv::Rect, 4> quarters = {cv::Rect(0, 0, hw, hh), cv::Rect(hw, 0, small.cols - hw, hh),
                                            cv::Rect(hw, hh, small.cols - hw, small.rows - hh),
                                            cv::Rect(0, hh, hw, small.rows - hh)};
  static const char* const kCorner[] = {"top-left", "top-right", "bottom-right", "bottom-left"};
  std::array<double, 4> scores{};
  scores.fill(-2);
  const int steps = std::max(1, m.rescaleSteps);
  for (int s = 0; s < steps; ++s) {
    // Sizes spread evenly from rescaleLow to rescaleHigh percent: 35 to 100 in 10 steps gives 35,
    // about 42.2, and so on to 100. A single step tries rescaleHigh only.
    const double percent = steps == 1 ? m.rescaleHigh : m.rescaleLow + (m.rescaleHigh - m.rescaleLow) * s / (steps - 1);
    const int w = static_cast<int>(std::lround(expected * percent / 100.0));
    const int h = static_cast<int>(std::lround(expected * percent / 100.0 * aspect));
    // A size must be at least 4 px and smaller than a quarter, so matchTemplate always gets a
    // template that fits its search area.
    if (w < 4 || h < 4 || w >= hw || h >= hh) continue;
    cv::Mat scaled, result;
    cv::resize(marker, scaled, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    for (std::size_t i = 0; i < 4; ++i) {
      // Normalised scores lie from −1 to 1; starting them at −2 lets any finite first result win,
      // and a non-finite result is never kept.
      cv::matchTemplate(small(quarters[i]), scaled, result, cv::TM_CCOEFF_NORMED);
      double best = 0;
      cv::Point at;
      cv::minMaxLoc(result, nullptr, &best, nullptr, &at);
      if (std::isfinite(best) && best > scores[i]) {
        scores[i] = best;
        // The match's top-left corner plus half the marker size gives its centre, which is then
        // scaled back to full-size pixels.
        out.centres[i] = cv::Point2f(static_cast<float>((quarters[i].x + at.x + w / 2.0) / factor),
                                     static_cast<float>((quarters[i].y + at.y + h / 2.0) / factor));
      }
    }
  }
  char text[160];
  for (std::size_t i = 0; i < 4; ++i)
    if (scores[i] < m.minMatch) {
      std::snprintf(text, sizeof text, "no marker in the %s quarter (best match %.2f, at least %.2f needed)", kCorner[i],
                    std::max(0.0, scores[i]), m.minMatch);
      out.problem = text;
      return out;
    }
  const auto [low, high] = std::minmax_element(scores.begin(), scores.end());
  // Markers that all pass but differ by more than maxVariation are also reported; readTemplatePage
  // stops on any reported problem.
  if (*high - *low > m.maxVariation) {
    std::snprintf(text, sizeof text, "the corner markers match too unevenly (%.2f to %.2f)", *low, *high);
    out.problem = text;
  }
  return out;
}

// Where each field block is printed on this page, as a shift (image pixels)
// of the template's grid. A form printed or cut a little differently from
// the one the template was made on, or a page cropped without markers, puts
// whole blocks of bubbles a few pixels off; sampling the inner area there
// reads the paper beside a mark, or the printed ring. Each block's grid of
// discs is matched against the page's darkness within less than half the
// spacing of its bubbles (so it cannot slip onto the next bubble) and moved
// only when that matches clearly better than where the template puts it:
// rings, printed letters and marks all lie inside the discs, paper between them.
std::vector<cv::Point2d> blockShifts(const cv::Mat& img, const SheetTemplate& t, double sx, double sy) {
  // The number of blocks is one more than the highest block index; a block that is never aligned
  // keeps the shift (0, 0).
  std::size_t blocks = 0;
  for (const TemplateField& f : t.fields) blocks = std::max(blocks, f.block + 1);
  std::vector<cv::Point2d> shifts(blocks);
  for (std::size_t k = 0; k < blocks; ++k) {
    std::vector<cv::Point2d> centres;
    double r = 0;
    // The distance between neighbouring bubbles: along each field, and from
    // one field to the next (linear in the bubbles, whatever the template).
    double spacing = std::numeric_limits<double>::max();
    // Spacing becomes the smallest distance between neighbouring bubbles of one field and between
    // the first bubbles of consecutive fields in the block.
    const auto near = [&](cv::Point2d a, cv::Point2d b) { spacing = std::min(spacing, std::hypot(a.x - b.x, a.y - b.y)); };
    std::optional<cv::Point2d> lastFirst;
    for (const TemplateField& f : t.fields) {
      if (f.block != k || f.bubbles.empty()) continue;
      // The radius is taken from the block's fields as they come, so the last field of the block
      // sets it.
      r = std::min(f.w * sx, f.h * sy) / 2;
      const std::size_t first = centres.size();
      for (const TemplateBubble& b : f.bubbles) {
        centres.emplace_back((b.x + f.w / 2) * sx, (b.y + f.h / 2) * sy);
        if (centres.size() > first + 1) near(centres[centres.size() - 2], centres.back());
      }
      if (lastFirst) near(*lastFirst, centres[first]);
      lastFirst = centres[first];
    }
    if (centres.empty() || r < 1.5) continue;
    // A block of one bubble has no neighbour, so its spacing is taken as three radii, letting it
    // move up to 1.35 radii.
    if (centres.size() == 1) spacing = 3 * r;
    // The search reach in pixels: a spacing of 20 px gives 9 px, less than half the way to the
    // next bubble.
    const int m = static_cast<int>(std::floor(kAlignReach * spacing));
    if (m < 1) continue;
    double left = centres[0].x, top = centres[0].y, right = left, bottom = top;
    for (const cv::Point2d& c : centres) {
      left = std::min(left, c.x), right = std::max(right, c.x);
      top = std::min(top, c.y), bottom = std::max(bottom, c.y);
    }
    const int rr = static_cast<int>(std::ceil(r));
    // The bounding box of the centres, grown on each side by the radius, the reach and a pixel of
    // rounding room.
    const cv::Rect area(static_cast<int>(std::floor(left)) - rr - m, static_cast<int>(std::floor(top)) - rr - m,
                        static_cast<int>(std::ceil(right - left)) + 2 * (rr + m) + 2, static_cast<int>(std::ceil(bottom - top)) + 2 * (rr + m) + 2);
    if ((area & cv::Rect(0, 0, img.cols, img.rows)) != area) continue;  // a block at the very edge stays where it is
    // Darkness of the block's area only: a page may be large, a block small.
    cv::Mat dark;
    // Darkness is 255 minus brightness, so ink and printed rings score high and paper scores low.
    cv::subtract(cv::Scalar(255), img(area), dark);
    // The disc image is the area less the reach on every side, so matchTemplate gives a (2m+1) by
    // (2m+1) score grid whose point (m, m) is the template's own placement.
    cv::Mat discs(area.height - 2 * m, area.width - 2 * m, CV_8UC1, cv::Scalar(0));
    for (const cv::Point2d& c : centres)
      cv::circle(discs, cv::Point(static_cast<int>(std::lround(c.x)) - area.x - m, static_cast<int>(std::lround(c.y)) - area.y - m), rr,
                 cv::Scalar(1), cv::FILLED);
    cv::Mat score;
    cv::matchTemplate(dark, discs, score, cv::TM_CCORR);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    // The score with no shift, against which any move must win by kAlignGain.
    const double here = score.at<float>(m, m);
    // A best match on the edge of the search is still climbing towards
    // something else (the next bubble, a printed line, text beside the
    // bubbles): no placement of the block's own was found.
    const bool inside = at.x > 0 && at.y > 0 && at.x < score.cols - 1 && at.y < score.rows - 1;
    // The shift is the best point less the reach: with m 9 and the best at (12, 7), the block
    // moves by (3, −2) pixels.
    if (here > 0 && inside && best >= kAlignGain * here) shifts[k] = cv::Point2d(at.x - m, at.y - m);
  }
  return shifts;
}

}  // namespace

// Throws PaperError on the first problem. Keys keep their file order through ordered_json, so
// blocks are numbered in the order the file lists them and pre-processors run in listed order.
SheetTemplate parseTemplate(const std::string& text, const std::string& shown, const std::string& idLabel) {
  const Parser p{shown};
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    // fail never returns, so root is always parsed after this block.
    p.fail("", std::string("not a JSON template: ") + e.what());
  }
  p.object(root, "");
  p.onlyKeys(root, "",
             {"pageDimensions", "bubbleDimensions", "fieldBlocks", "customLabels", "preProcessors", "outputColumns",
              "emptyValue"});
  SheetTemplate t;
  if (!root.contains("pageDimensions")) p.fail("", "pageDimensions is missing");
  const auto page = p.pair(root["pageDimensions"], "pageDimensions", 1, kMaxDimension);
  t.width = page[0];
  t.height = page[1];
  std::optional<std::array<double, 2>> bubble;
  // A top-level bubble size is optional and serves as the default for any block that gives none.
  if (root.contains("bubbleDimensions")) bubble = p.pair(root["bubbleDimensions"], "bubbleDimensions", 1, kMaxDimension);

  if (root.contains("preProcessors")) {
    const json& list = root["preProcessors"];
    if (!list.is_array()) p.fail("preProcessors", "expected a list [...]");
    // Each entry is checked as it is read, so the first faulty one stops the parse with its index.
    for (std::size_t i = 0; i < list.size(); ++i) t.preProcessors.push_back(parsePreProcessor(p, list[i], i));
  }

  if (!root.contains("fieldBlocks")) p.fail("", "fieldBlocks is missing");
  p.object(root["fieldBlocks"], "fieldBlocks");
  // Maps every field label to its block's name, to report a label used in two blocks.
  std::map<std::string, std::string> blockOf;  // field label -> its block
  std::size_t blockIndex = 0;
  for (const auto& block : root["fieldBlocks"].items()) {
    const std::string where = "fieldBlocks." + block.key();
    const json& b = p.object(block.value(), where);
    p.onlyKeys(b, where,
               {"fieldType", "bubbleValues", "direction", "fieldLabels", "bubblesGap", "labelsGap", "origin",
                "bubbleDimensions", "emptyValue"});
    // fieldType gives values and direction; bubbleValues then replaces the values but keeps that
    // direction, and direction overrides either. With bubbleValues alone the field runs
    // horizontally.
    FieldType type;
    if (b.contains("fieldType")) {
      const std::string name = p.text(b["fieldType"], where + ".fieldType");
      const auto known = builtIn(name);
      if (!known)
        p.fail(where, "unknown field type \"" + name + "\" (QTYPE_MCQ4, QTYPE_MCQ5, QTYPE_INT, QTYPE_INT_FROM_1 or bubbleValues)");
      type = *known;
    } else if (!b.contains("bubbleValues")) {
      p.fail(where, "neither fieldType nor bubbleValues is given");
    }
    if (b.contains("bubbleValues")) {
      const json& v = b["bubbleValues"];
      if (!v.is_array() || v.empty() || v.size() > kMaxValues)
        p.fail(where + ".bubbleValues", "expected a list of 1 to " + std::to_string(kMaxValues) + " values");
      // Clearing first lets bubbleValues replace a built-in type's values instead of adding to
      // them.
      type.values.clear();
      for (const json& value : v) type.values.push_back(p.text(value, where + ".bubbleValues"));
    }
    if (b.contains("direction")) {
      const std::string d = p.text(b["direction"], where + ".direction");
      if (d != "horizontal" && d != "vertical") p.fail(where + ".direction", "expected horizontal or vertical, found \"" + d + "\"");
      type.horizontal = d == "horizontal";
    }
    if (!b.contains("fieldLabels")) p.fail(where, "fieldLabels is missing");
    if (!b.contains("origin")) p.fail(where, "origin is missing");
    const auto labels = p.labels(b["fieldLabels"], where + ".fieldLabels");
    const auto origin = p.pair(b["origin"], where + ".origin", -kMaxDimension, kMaxDimension);
    std::array<double, 2> size{};
    if (b.contains("bubbleDimensions")) size = p.pair(b["bubbleDimensions"], where + ".bubbleDimensions", 1, kMaxDimension);
    else if (bubble) size = *bubble;
    else p.fail(where, "bubbleDimensions is missing (here or at the top)");
    // Gaps default to 0, which puts every bubble of a field on the origin.
    const double bubblesGap = b.contains("bubblesGap") ? p.number(b["bubblesGap"], where + ".bubblesGap", 0, kMaxDimension) : 0;
    const double labelsGap = b.contains("labelsGap") ? p.number(b["labelsGap"], where + ".labelsGap", 0, kMaxDimension) : 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const auto [it, fresh] = blockOf.emplace(labels[i], block.key());
      if (!fresh) p.fail(where, "the label " + labels[i] + " is also in the block " + it->second);
      TemplateField f{labels[i], size[0], size[1], {}};
      for (std::size_t j = 0; j < type.values.size(); ++j) {
        // With a horizontal block at origin [100, 200], bubblesGap 30 and labelsGap 40, the third
        // bubble (j 2) of the second label (i 1) lies at (160, 240). A vertical block swaps the
        // two offsets.
        const double along = static_cast<double>(j) * bubblesGap, across = static_cast<double>(i) * labelsGap;
        TemplateBubble bb{type.values[j], origin[0] + (type.horizontal ? along : across),
                          origin[1] + (type.horizontal ? across : along)};
        // Every bubble must lie wholly within pageDimensions, so scaled centres land inside the
        // page image.
        if (bb.x < 0 || bb.y < 0 || bb.x + f.w > t.width || bb.y + f.h > t.height)
          p.fail(where, "a bubble of " + labels[i] + " lies outside pageDimensions");
        f.bubbles.push_back(bb);
      }
      // The block index ties the field to its shift from blockShifts.
      f.block = blockIndex;
      t.fields.push_back(std::move(f));
      if (t.fields.size() > kMaxFields) p.fail(where, "more than " + std::to_string(kMaxFields) + " fields");
    }
    ++blockIndex;
  }
  if (t.fields.empty()) p.fail("fieldBlocks", "no field is defined");

  // Custom labels join fields; a field belongs to one at most.
  std::map<std::string, std::vector<std::size_t>> custom;
  if (root.contains("customLabels")) {
    const json& c = p.object(root["customLabels"], "customLabels");
    std::map<std::string, std::string> joinedIn;
    for (const auto& item : c.items()) {
      const std::string where = "customLabels." + item.key();
      // A custom label may share a field's name only when it lists just that field, as "Roll":
      // ["Roll"].
      if (blockOf.count(item.key()) != 0 && !(item.value().is_array() && item.value().size() == 1 && item.value()[0] == item.key()))
        p.fail(where, "the custom label " + item.key() + " is also a field label");
      std::vector<std::size_t> members;
      for (const std::string& label : p.labels(item.value(), where)) {
        const auto at = std::find_if(t.fields.begin(), t.fields.end(), [&](const TemplateField& f) { return f.label == label; });
        if (at == t.fields.end()) p.fail(where, "no field is labelled " + label);
        // A field may join at most one custom label; joinedIn reports the earlier one.
        const auto [it, fresh] = joinedIn.emplace(label, item.key());
        if (!fresh) p.fail(where, "the field " + label + " is also in the custom label " + it->second);
        // Members are indexes into t.fields, in the order the custom label lists them.
        members.push_back(static_cast<std::size_t>(at - t.fields.begin()));
      }
      custom[item.key()] = members;
    }
  }

  // The ID: a custom label (or a field) named by --id-label, else Roll, ID
  // or StudentID in any case.
  std::set<std::size_t> inCustom;
  // Fields in any custom label are left out of the questions below.
  for (const auto& [name, members] : custom) inCustom.insert(members.begin(), members.end());
  std::string idName;
  // A named ID is looked up first among custom labels, then among fields; neither fails the parse.
  if (!idLabel.empty()) {
    for (const auto& [name, members] : custom)
      if (name == idLabel) {
        idName = name;
        t.idColumns = members;
      }
    if (idName.empty())
      for (std::size_t i = 0; i < t.fields.size(); ++i)
        if (t.fields[i].label == idLabel) {
          idName = idLabel;
          t.idColumns = {i};
        }
    if (idName.empty()) p.fail("", "--id-label " + idLabel + ": no custom label or field of that name");
  } else {
    // Without a name, Roll beats ID, which beats StudentID, each matched in any case. Among custom
    // labels equal to one name, the first in name order wins. With none, the template has no ID
    // columns.
    for (const char* name : {"Roll", "ID", "StudentID"})
      for (const auto& [label, members] : custom)
        if (idName.empty() && equalNoCase(label, name)) {
          idName = label;
          t.idColumns = members;
        }
  }

  // Questions: q<N> fields in number order. A custom label q<N> joins
  // digits (a numeric answer), which a multiple-choice answer file cannot hold.
  std::vector<std::pair<int, std::size_t>> numbered;
  // Only q<N> fields that no custom label joins become questions.
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    const int n = questionNumber(t.fields[i].label);
    if (n == 0 || inCustom.count(i) != 0) continue;
    numbered.emplace_back(n, i);
  }
  // A custom label q<N> that is not the ID becomes a numeric field with a note, read but not
  // written to the answer file.
  for (const auto& [name, members] : custom)
    if (questionNumber(name) != 0 && name != idName) {
      t.notes.push_back(shown + ": the custom label " + name + " joins " + std::to_string(members.size()) +
                        " fields into a number; an answer file holds only multiple-choice questions, so " + name +
                        " is written to the readings (--readings) only");
      t.numbers.push_back({name, members});
    }
  // In number order, as the questions are.
  std::stable_sort(t.numbers.begin(), t.numbers.end(), [](const SheetTemplate::Number& a, const SheetTemplate::Number& b) {
    // The stable sort keeps name order for labels of equal number, such as "q1" and "q01".
    return questionNumber(a.label) < questionNumber(b.label);
  });
  // Sorting the pairs orders questions by number, then by field index.
  std::sort(numbered.begin(), numbered.end());
  int choices = 0;
  for (const auto& [n, i] : numbered) {
    t.questions.push_back(i);
    const auto& f = t.fields[i];
    // A question of more than ten bubbles fails, since at most ten choices are read.
    if (f.bubbles.size() > 10)
      p.fail("", "the question " + f.label + " has " + std::to_string(f.bubbles.size()) + " bubbles; at most 10 choices are read");
    choices = std::max(choices, static_cast<int>(f.bubbles.size()));
  }
  if (t.questions.empty()) p.fail("fieldBlocks", "no question field (labels q1, q2, ...)");
  // Questions q1, q2 and q4 give a note at the third, where 3 is expected and 4 found; they are
  // still written as questions 1 to 3 by position.
  for (std::size_t k = 0; k < numbered.size(); ++k)
    if (numbered[k].first != static_cast<int>(k) + 1) {
      t.notes.push_back(shown + ": the questions are numbered with gaps; they are written in number order as questions 1 to " +
                        std::to_string(numbered.size()));
      break;
    }
  t.design.questions = static_cast<int>(t.questions.size());
  // Choices come from the widest question, and are at least 2.
  t.design.choices = std::max(2, choices);
  t.design.idDigits = static_cast<int>(t.idColumns.size());
  t.design.versions.clear();
  return t;
}

// Reads the whole file in binary and refuses more than 10 MB before parsing. For each
// CropOnMarkers entry it loads the marker image beside the template and checks it; with several
// such entries, t.marker holds the last one loaded.
SheetTemplate loadTemplate(const std::filesystem::path& file, const std::string& idLabel) {
  const std::string shown = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PaperError(shown + ": cannot be read");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > 10'000'000) throw PaperError(shown + ": too large for a template");
  SheetTemplate t = parseTemplate(text, shown, idLabel);
  for (const PreProcessor& p : t.preProcessors) {
    if (p.kind != PreProcessor::Kind::CropOnMarkers) continue;
    const std::filesystem::path image = file.parent_path() / p.markers.relativePath;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(image, ec))
      throw PaperError(shown + ": CropOnMarkers: the marker image " + p.markers.relativePath + " is missing (looked for " +
                       image.string() + ")");
    cv::Mat marker;
    // Only page 1 of the marker image is kept; clone gives the marker its own pixels.
    readImagePages(image, image.string(), [&](int number, const cv::Mat& grey) {
      if (number == 1) marker = grey.clone();
    });
    if (marker.empty()) throw PaperError(image.string() + ": the marker image has no page");
    cv::Scalar mean, deviation;
    cv::meanStdDev(marker, mean, deviation);
    // A standard deviation under 8 grey levels means no marker shape to match against.
    if (deviation[0] < 8)
      throw PaperError(image.string() + ": the marker image is one plain colour; it must show the marker on its paper");
    // Marker images must be from 4 to 2000 px on each side.
    if (marker.cols > 2000 || marker.rows > 2000 || marker.cols < 4 || marker.rows < 4)
      throw PaperError(image.string() + ": a marker image of " + std::to_string(marker.cols) + " x " +
                       std::to_string(marker.rows) + " pixels is no corner marker");
    t.marker = marker;
  }
  return t;
}

PageReading readTemplatePage(const cv::Mat& grey, const SheetTemplate& t, const ReadOptions& options) {
  // Only single-channel 8-bit images are read.
  CV_Assert(grey.type() == CV_8UC1);
  PageReading out;
  cv::Mat img = areaAverage(grey);  // a black-and-white scan as shares of black
  for (const PreProcessor& p : t.preProcessors) {
    cv::Mat next;
    switch (p.kind) {
      case PreProcessor::Kind::GaussianBlur:
        cv::GaussianBlur(img, next, cv::Size(p.kernelW, p.kernelH), p.sigma);
        break;
      case PreProcessor::Kind::MedianBlur:
        cv::medianBlur(img, next, p.kernelW);
        break;
      case PreProcessor::Kind::Levels: {
        cv::Mat table(1, 256, CV_8UC1);
        for (int v = 0; v < 256; ++v) {
          // Maps brightness through low, high and gamma: with 0.2, 0.8 and gamma 1, 128 stays
          // about 128 and 51 becomes 0. A gamma of 2 takes the square root of the share,
          // brightening mid-tones.
          const double x = std::clamp((v / 255.0 - p.low) / (p.high - p.low), 0.0, 1.0);
          table.at<std::uint8_t>(v) = cv::saturate_cast<std::uint8_t>(255.0 * std::pow(x, 1.0 / p.gamma));
        }
        cv::LUT(img, table, next);
        break;
      }
      case PreProcessor::Kind::CropPage: {
        // Without a page the reading returns with only its problem and no fields.
        auto page = cropPage(img, p.kernelW, p.kernelH);
        if (!page) {
          out.problem = "the page's edges were not found";
          return out;
        }
        next = *page;
        break;
      }
      case PreProcessor::Kind::CropOnMarkers: {
        // The marker comes from loadTemplate; without it this assertion fails.
        CV_Assert(!t.marker.empty());
        const MarkerFind found = findMarkers(img, t.marker, p.markers, t.width);
        if (!found.problem.empty()) {
          out.problem = found.problem;
          return out;
        }
        // The marker centres become the page's corners, so the page read is the area between the
        // four marker centres.
        next = warpQuad(img, found.centres);
        if (next.empty()) {
          out.problem = "the corner markers do not frame a page";
          return out;
        }
        break;
      }
    }
    img = next;
  }

  // Computed after all pre-processors, since a crop changes the image's size; these scale template
  // units to pixels.
  const double sx = img.cols / t.width, sy = img.rows / t.height;
  const std::vector<cv::Point2d> shifts = blockShifts(img, t, sx, sy);
  auto readField = [&](const TemplateField& f, const std::string& name, bool letters) {
    FieldReading reading{name, {}, {}, {}, {}};
    // Single letters stay as the template names them; other values become
    // the letter of their place (the first bubble is A).
    const bool ownLetters = std::all_of(f.bubbles.begin(), f.bubbles.end(), [](const TemplateBubble& b) {
      return b.value.size() == 1 && b.value[0] >= 'A' && b.value[0] <= 'J';
    });
    // The sampling radius is half the smaller scaled bubble side.
    const double r = std::min(f.w * sx, f.h * sy) / 2;
    for (std::size_t j = 0; j < f.bubbles.size(); ++j) {
      const TemplateBubble& b = f.bubbles[j];
      // Each centre moves by its block's alignment shift.
      const cv::Point2d c((b.x + f.w / 2) * sx + shifts[f.block].x, (b.y + f.h / 2) * sy + shifts[f.block].y);
      BubbleEvidence e = sampleBubble(img, c, r, options, kPaperReach);
      e.value = letters && !ownLetters ? std::string(1, static_cast<char>('A' + j)) : b.value;
      reading.bubbles.push_back(e);
    }
    classifyField(reading, options);
    return reading;
  };
  // Fields come out in a fixed order: questions q1, q2, ..., then ID columns, then numeric fields
  // named n<k>.<j>.
  for (std::size_t k = 0; k < t.questions.size(); ++k)
    out.fields.push_back(readField(t.fields[t.questions[k]], fieldName("q", k + 1), true));
  for (std::size_t k = 0; k < t.idColumns.size(); ++k)
    out.fields.push_back(readField(t.fields[t.idColumns[k]], fieldName("id", k + 1), false));
  for (std::size_t k = 0; k < t.numbers.size(); ++k)
    for (std::size_t j = 0; j < t.numbers[k].fields.size(); ++j)
      out.fields.push_back(readField(t.fields[t.numbers[k].fields[j]], "n" + std::to_string(k + 1) + "." + std::to_string(j + 1), false));
  // A template sheet is always read as one page of one.
  out.info.design = t.design;
  out.info.page = 1;
  out.info.pageCount = 1;
  out.sheet = true;
  return out;
}

}  // namespace veltrane::paper
