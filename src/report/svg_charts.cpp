/*
 * Renders the analysis charts as standalone SVG strings: the score histogram, the
 * difficulty-against-discrimination scatter, one option trace per item, the reliability curve over
 * removed items, the Wright map and a question's history in the item bank. Each chart sets a
 * Frame's pixel size, margins and data ranges, then starts with open for the background and title.
 * It adds gridlines and tick labels through axes or its own loop, and appends shapes placed by
 * Frame::px and Frame::py. Numbers go through num, or through a printer that forces a "." decimal;
 * texts go through htmlEscape. The scatter and the reliability curve keep lists of Boxes so that
 * their labels do not overlap.
 */
#include "report/svg_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/exports.h"

namespace veltrane {

namespace {

// Coordinates with one decimal, "." whatever the locale.
std::string num(double v) {
  char buffer[32];
  // Rounds to tenths first, then prints the whole part and the tenth as integers, so no locale
  // decimal comma appears. -3.26 gives tenths -33 and "-3.3"; -0.04 rounds to 0 and prints "0.0"
  // with no sign.
  const long tenths = std::lround(v * 10);
  std::snprintf(buffer, sizeof buffer, "%s%ld.%ld", tenths < 0 ? "-" : "", std::labs(tenths) / 10,
                std::labs(tenths) % 10);
  return buffer;
}

struct Frame {
  int width, height;
  double left = 48, right = 16, top = 28, bottom = 40;
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;  // data ranges
  // px maps x0..x1 onto left..width-right; py does the same for y but flips it, so y0 sits at the
  // bottom. Example: width 560, margins 48 and 16, x0 0 and x1 1 give px(0.5) = 48 + 0.5 * 496 =
  // 296. Both divide by their range, and every chart here sets ranges of nonzero width.
  double px(double x) const { return left + (x - x0) / (x1 - x0) * (width - left - right); }
  double py(double y) const { return height - bottom - (y - y0) / (y1 - y0) * (height - top - bottom); }
};

std::string open(const Frame& f, const std::string& title) {
  // width, height and viewBox match, so one user unit is one pixel. The title goes both into the
  // <title> element and, as bold text, centred at the top.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(f.width) + "\" height=\"" +
         std::to_string(f.height) + "\" viewBox=\"0 0 " + std::to_string(f.width) + " " + std::to_string(f.height) +
         "\" role=\"img\" font-family=\"sans-serif\" font-size=\"11\"><title>" + htmlEscape(title) +
         "</title><rect x=\"0\" y=\"0\" width=\"" + std::to_string(f.width) + "\" height=\"" +
         std::to_string(f.height) + "\" fill=\"#ffffff\"/>" + "<text x=\"" + num(f.width / 2.0) +
         "\" y=\"16\" text-anchor=\"middle\" font-size=\"13\" font-weight=\"bold\" fill=\"#222222\">" +
         htmlEscape(title) + "</text>";
}

std::string line(double x1, double y1, double x2, double y2, const char* stroke, double width = 1,
                 const char* dash = nullptr) {
  std::string s = "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
                  "\" stroke=\"" + stroke + "\" stroke-width=\"" + num(width) + "\"";
  if (dash) s += std::string(" stroke-dasharray=\"") + dash + "\"";
  return s + "/>";
}

std::string text(double x, double y, const std::string& t, const char* anchor = "middle", const char* fill = "#333333") {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\" fill=\"" + fill + "\">" +
         htmlEscape(t) + "</text>";
}

// Axes with ticks at the given values.
std::string axes(const Frame& f, const std::vector<double>& xTicks, const std::vector<double>& yTicks,
                 const std::string& xLabel, const std::string& yLabel, int xDecimals, int yDecimals) {
  auto label = [](double v, int decimals) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    std::string s = buffer;
    // snprintf uses the C locale's decimal point, so any comma is turned back into ".".
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
  };
  std::string s;
  for (double y : yTicks) {
    s += line(f.left, f.py(y), f.width - f.right, f.py(y), "#e0e0e0");
    // Tick labels sit 4 px left of the axis, right-aligned. Their baseline is 4 px below the
    // gridline, so the digits centre on it.
    s += text(f.left - 4, f.py(y) + 4, label(y, yDecimals), "end");
  }
  for (double x : xTicks) s += text(f.px(x), f.height - f.bottom + 14, label(x, xDecimals));
  // The x axis is drawn at y0, the bottom of the plot; the y axis is drawn at the left margin.
  s += line(f.left, f.py(f.y0), f.width - f.right, f.py(f.y0), "#555555");
  s += line(f.left, f.top, f.left, f.height - f.bottom, "#555555");
  s += text((f.left + f.width - f.right) / 2, f.height - 6, xLabel);
  s += "<text x=\"12\" y=\"" + num((f.top + f.height - f.bottom) / 2) +
       "\" text-anchor=\"middle\" fill=\"#333333\" transform=\"rotate(-90 12 " +
       num((f.top + f.height - f.bottom) / 2) + ")\">" + htmlEscape(yLabel) + "</text>";
  return s;
}

std::vector<double> steps(double from, double to, double step) {
  std::vector<double> v;
  // The step/1000 slack keeps the last tick when repeated addition lands just above `to`: steps(0,
  // 1, 0.2) gives six ticks, from 0 to 1. step must be positive for the loop to end.
  for (double x = from; x <= to + step / 1000; x += step) v.push_back(x);
  return v;
}

// A label's box in pixels, from a generous estimate of the sans-serif font at
// 11 px (digits and letters 7 px wide, ", " 3.5 px each; 9 px above the
// baseline, 3 below), so that boxes apart on paper are apart on any screen.
struct Box {
  double left, top, right, bottom;
  // The comparisons are strict, so boxes that only touch do not overlap.
  bool overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

double labelWidth(const std::string& t) {
  double w = 0;
  // Example: "1, 6" is 7 + 3.5 + 3.5 + 7 = 21 px wide.
  for (char c : t) w += (c == ',' || c == ' ') ? 3.5 : 7;
  return w;
}

// The box of text `t` drawn at (x, baseline) with the given anchor.
Box labelBox(double x, double baseline, const std::string& t, const char* anchor) {
  const double w = labelWidth(t);
  // "end" puts the box left of x, "middle" centres it on x, and any other anchor starts it at x.
  const double left = std::string(anchor) == "end" ? x - w : std::string(anchor) == "middle" ? x - w / 2 : x;
  return {left, baseline - 9, left + w, baseline + 3};
}

// Ten colours, which the option trace reuses modulo 10 for the real options only.
const char* const kOptionColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                      "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#7f7f7f"};

}  // namespace

std::string scoreHistogramSvg(const ItemAnalysis& a) {
  // k and most are at least 1, so the frame's ranges have nonzero width even for a test with no
  // items or no students.
  const int k = std::max(1, a.test.k);
  int most = 1;
  for (int c : a.scoreHistogram) most = std::max(most, c);
  Frame f{560, 260};
  f.x0 = -0.5;
  // Half a score of room on each side lets the bars at 0 and at k sit wholly inside the plot.
  f.x1 = k + 0.5;
  f.y0 = 0;
  f.y1 = most;
  std::string s = open(f, "Score distribution");
  // About five y ticks and ten x ticks: most 23 gives a y step of 5 (0, 5, .., 20), and k 40 gives
  // an x step of 4.
  const double yStep = std::max(1.0, std::ceil(most / 5.0));
  const double xStep = std::max(1.0, std::ceil(k / 10.0));
  s += axes(f, steps(0, k, xStep), steps(0, most, yStep), "raw score", "students", 0, 0);
  // One score unit wide, minus 1 px of gap. With k 20, one unit is 496 / 21 ≈ 23.6 px, so each bar
  // is about 22.6 px.
  const double barWidth = std::max(1.0, f.px(1) - f.px(0) - 1);
  for (std::size_t score = 0; score < a.scoreHistogram.size(); ++score) {
    const int count = a.scoreHistogram[score];
    if (count == 0) continue;
    const double x = f.px(static_cast<double>(score)) - barWidth / 2;
    s += "<rect x=\"" + num(x) + "\" y=\"" + num(f.py(count)) + "\" width=\"" + num(barWidth) + "\" height=\"" +
         num(f.py(0) - f.py(count)) + "\" fill=\"#4e79a7\"><title>" + std::to_string(score) + ": " +
         std::to_string(count) + "</title></rect>";
  }
  return s + "</svg>";
}

std::string difficultyDiscriminationSvg(const ItemAnalysis& a) {
  Frame f{560, 360};
  f.x0 = 0;
  f.x1 = 1;
  f.y0 = -1;
  f.y1 = 1;
  std::string s = open(f, "Difficulty and discrimination");
  s += axes(f, steps(0, 1, 0.2), steps(-1, 1, 0.5), "p (proportion right)", "r_it", 1, 1);
  // Dashed reference lines at r_it 0 and at r_it 0.1.
  s += line(f.px(0), f.py(0), f.px(1), f.py(0), "#999999", 1, "4 3");
  s += line(f.px(0), f.py(0.1), f.px(1), f.py(0.1), "#cc9999", 1, "2 3");
  // Items closer than a point's width share one label ("1, 6, 12 +3"). Each
  // label takes the first place beside its point, then farther out with a
  // thin leader line, that covers no other label and no point and stays in
  // the plot; a label with no such place joins the label of the nearest spot.
  struct Spot {
    double x, y;
    std::vector<int> items;
    bool flagged = false;
  };
  std::vector<Spot> spots;
  std::vector<Box> taken;  // every point, then labels as they are placed
  for (const auto& it : a.items) {
    const char* colour = it.flags ? "#d62728" : "#1f77b4";
    // p and r_it are clamped, so an out-of-range value still lands on the plot's edge.
    const double x = f.px(std::clamp(it.p, 0.0, 1.0)), y = f.py(std::clamp(it.rIt, -1.0, 1.0));
    s += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"4\" fill=\"" + colour + "\"><title>item " +
         std::to_string(it.item) + ": p " + decimalText(it.p, 3) + ", r_it " + decimalText(it.rIt, 3) +
         (it.flags ? ", " + flagWords(it) : std::string()) + "</title></circle>";
    // The point's box is 9 px square, a little larger than the 4 px radius, so labels keep a gap
    // from every point.
    taken.push_back({x - 4.5, y - 4.5, x + 4.5, y + 4.5});
    auto same = std::find_if(spots.begin(), spots.end(),
                             [&](const Spot& o) { return std::abs(o.x - x) < 5 && std::abs(o.y - y) < 5; });
    if (same == spots.end()) same = spots.insert(spots.end(), Spot{x, y, {}, false});
    same->items.push_back(it.item);
    same->flagged = same->flagged || it.flags;
  }
  const auto labelOf = [](const std::vector<int>& items) {
    std::string label;
    // At most four numbers are shown, then the rest as a count: the seven items 1, 6, 12, 15, 20,
    // 22, 30 give "1, 6, 12, 15 +3".
    const std::size_t shown = std::min<std::size_t>(items.size(), 4);
    for (std::size_t i = 0; i < shown; ++i) label += (i ? ", " : "") + std::to_string(items[i]);
    if (items.size() > shown) label += " +" + std::to_string(items.size() - shown);
    return label;
  };
  // The label area reaches 8 px above the plot top, and into the right margin up to 2 px from the
  // edge.
  const Box plot{f.left + 1, f.top - 8, static_cast<double>(f.width) - 2, f.height - f.bottom - 1};
  struct Placed {
    std::size_t spot;
    std::vector<int> items;
    double x, baseline;
    const char* anchor;
    bool leader;
    bool flagged;
  };
  std::vector<Placed> placed;
  const auto fits = [&](const Box& b) {
    if (b.left < plot.left || b.right > plot.right || b.top < plot.top || b.bottom > plot.bottom) return false;
    return std::none_of(taken.begin(), taken.end(), [&](const Box& o) { return o.overlaps(b); });
  };
  // Crowded spots first, then from the top left, so that the result is the same every time.
  std::vector<std::size_t> order(spots.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Spots with more items come first, then smaller y (higher on the page), then smaller x.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
    if (spots[l].items.size() != spots[r].items.size()) return spots[l].items.size() > spots[r].items.size();
    return spots[l].y != spots[r].y ? spots[l].y < spots[r].y : spots[l].x < spots[r].x;
  });
  for (std::size_t index : order) {
    const Spot& spot = spots[index];
    const std::string label = labelOf(spot.items);
    bool done = false;
    // Beside the point: right, left, above, below, and the corners; then rings farther out.
    const struct {
      double dx, dy;
      const char* anchor;
    } beside[] = {{6, 4, "start"},  {-6, 4, "end"},     {0, -8, "middle"}, {0, 15, "middle"},
                  {5, -4, "start"}, {-5, -4, "end"},    {5, 13, "start"},  {-5, 13, "end"}};
    for (double ring : {0.0, 10.0, 20.0, 32.0}) {
      for (const auto& c : beside) {
        // Each ring pushes a candidate outward. It moves horizontally in the direction of dx's
        // sign, and vertically when dy is above or below the side offset 4. At ring 10, "below"
        // {0, 15} becomes {0, 25} and "right" {6, 4} becomes {16, 4}.
        const double dx = c.dx + (c.dx > 0 ? ring : c.dx < 0 ? -ring : 0);
        const double dy = c.dy + (c.dy > 4 ? ring : c.dy < 4 ? -ring : 0);
        const Box b = labelBox(spot.x + dx, spot.y + dy, label, c.anchor);
        // The first candidate that fits wins, so 8 positions times 4 rings give at most 32 tries
        // per spot.
        if (!fits(b)) continue;
        taken.push_back(b);
        // A label placed on any ring beyond the first gets a leader line.
        placed.push_back({index, spot.items, spot.x + dx, spot.y + dy, c.anchor, ring > 0, spot.flagged});
        done = true;
        break;
      }
      if (done) break;
    }
    if (done) continue;
    // Nowhere free: share the label of the nearest spot already labelled.
    auto nearest = std::min_element(placed.begin(), placed.end(), [&](const Placed& l, const Placed& r) {
      return std::hypot(spots[l.spot].x - spot.x, spots[l.spot].y - spot.y) <
             std::hypot(spots[r.spot].x - spot.x, spots[r.spot].y - spot.y);
    });
    // When nothing is labelled yet, the spot is labelled to the right of its point anyway, and
    // that box is not reserved.
    if (nearest == placed.end()) {
      placed.push_back({index, spot.items, spot.x + 6, spot.y + 4, "start", false, spot.flagged});
    } else {
      // Otherwise its items join the nearest label's list, which is kept sorted, and a flagged
      // spot turns the shared label red.
      nearest->items.insert(nearest->items.end(), spot.items.begin(), spot.items.end());
      std::sort(nearest->items.begin(), nearest->items.end());
      nearest->flagged = nearest->flagged || spot.flagged;
    }
  }
  for (const Placed& p : placed) {
    const Spot& spot = spots[p.spot];
    const char* colour = p.flagged ? "#d62728" : "#1f77b4";
    if (p.leader) {
      const Box b = labelBox(p.x, p.baseline, labelOf(p.items), p.anchor);
      // Clamping the point into the label box gives the box's nearest point, which is where the
      // leader ends.
      const double tx = std::clamp(spot.x, b.left, b.right), ty = std::clamp(spot.y, b.top, b.bottom);
      s += line(spot.x, spot.y, tx, ty, "#aaaaaa", 0.8);
    }
    s += text(p.x, p.baseline, labelOf(p.items), p.anchor, colour);
  }
  return s + "</svg>";
}

std::string optionTraceSvg(const ItemResult& item) {
  Frame f{380, 240};
  f.right = 90;  // room for "several marks" at the lines' ends
  f.x0 = 1;
  f.x1 = 5;
  f.y0 = 0;
  f.y1 = 1;
  std::string s = open(f, "Item " + std::to_string(item.item) + " (" +
                              (item.credited ? "credited to everyone; " : "") + "key " + item.key + ")");
  s += axes(f, steps(1, 5, 1), steps(0, 1, 0.25), "score group (1 lowest)", "proportion", 0, 2);
  std::size_t colour = 0;
  // Labels at the right end of the lines, moved apart where lines end close together.
  struct EndLabel {
    double y;
    std::string text;
    const char* colour;
  };
  std::vector<EndLabel> labels;
  for (const auto& o : item.options) {
    // Blanks and several marks are no options: grey and dashed, outside the options' colours.
    const bool omit = o.option == "omit", several = o.option == "several marks";
    // The colour counter moves only for real options, so blanks and several marks use no palette
    // colour.
    const char* stroke = omit ? "#999999" : several ? "#666666" : kOptionColours[colour++ % 10];
    std::string points;
    // Each option has five group proportions, drawn for groups 1 to 5 from left to right.
    for (int g = 0; g < 5; ++g) {
      if (g) points += ' ';
      points += num(f.px(g + 1));
      points += ',';
      points += num(f.py(o.groups[static_cast<std::size_t>(g)]));
    }
    s += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + stroke + "\" stroke-width=\"" +
         (o.isKey ? "3" : "1.5") + "\"" + (omit ? " stroke-dasharray=\"3 3\"" : several ? " stroke-dasharray=\"1 3\"" : "") +
         "/>";
    // The label sits 4 px below the line's last point. The blank option is labelled "blank", and
    // the key gets a "*".
    labels.push_back({f.py(o.groups[4]) + 4, omit ? std::string("blank") : o.option + (o.isKey ? "*" : ""), stroke});
  }
  std::stable_sort(labels.begin(), labels.end(), [](const EndLabel& a, const EndLabel& b) { return a.y < b.y; });
  // Going top to bottom, each label is placed at least 11 px below the one before: line ends at
  // 100, 104 and 130 give labels at 100, 111 and 130.
  for (std::size_t i = 1; i < labels.size(); ++i) labels[i].y = std::max(labels[i].y, labels[i - 1].y + 11);
  for (const EndLabel& l : labels) s += text(f.px(5) + 6, l.y, l.text, "start", l.colour);
  return s + "</svg>";
}

bool hasOptionTrace(const ItemResult& item) {
  // No trace is drawn only when some key option was chosen by all n respondents. With n 0, a trace
  // is still drawn.
  return !(item.n > 0 && std::any_of(item.options.begin(), item.options.end(),
                                     [&](const OptionResult& o) { return o.isKey && o.count == item.n; }));
}

std::string reliabilityCurveSvg(const ItemAnalysis& a) {
  std::vector<std::pair<int, double>> points;
  for (const auto& d : a.dropTable)
    if (d.reliability) points.emplace_back(d.removed, *d.reliability);
  if (points.empty()) return "";
  const int k = a.test.k;
  double low = 0, high = 1;
  // The y range starts at 0 and drops to the tenth below the lowest value when that value is
  // negative: -0.23 gives -0.3, with ticks -0.3, -0.1, 0.1, .. 0.9.
  for (const auto& p : points) low = std::min(low, std::floor(p.second * 10) / 10);
  Frame f{560, 300};
  f.x0 = 0;
  f.x1 = std::max(1, k);
  f.y0 = low;
  f.y1 = high;
  std::string s = open(f, "Reliability as items are removed (TABLE R1)");
  s += axes(f, steps(0, k, std::max(1.0, std::ceil(k / 10.0))), steps(low, high, 0.2), "items removed",
            a.reliabilityName(), 0, 1);
  std::string poly;
  for (const auto& p : points) {
    if (!poly.empty()) poly += ' ';
    poly += num(f.px(p.first));
    poly += ',';
    poly += num(f.py(p.second));
  }
  s += "<polyline points=\"" + poly + "\" fill=\"none\" stroke=\"#4e79a7\" stroke-width=\"2\"/>";
  // Stage 0 is the full test; stage s keeps 60 - 10 s items. Stages at the
  // same count share one marker ("S0, S2"); a marker that would touch the one
  // before goes one row lower.
  struct Marker {
    int removed;
    std::string label;
  };
  std::vector<Marker> markers;
  for (int stage = 0; stage <= 5; ++stage) {
    // Example with k 45: stage 1 would keep 50 items, so removed is -5 and the stage is skipped;
    // stages 2 to 5 sit at 5, 15, 25 and 35 removed. With k 50, stage 1 lands on 0 and shares S0's
    // marker as "S0, S1".
    const int removed = stage == 0 ? 0 : k - (60 - 10 * stage);
    if (removed < 0) continue;
    const std::string name = 'S' + std::to_string(stage);
    auto same = std::find_if(markers.begin(), markers.end(), [&](const Marker& m) { return m.removed == removed; });
    if (same == markers.end())
      markers.push_back({removed, name});
    else
      same->label += ", " + name;
  }
  std::vector<Box> markerBoxes;
  for (const Marker& m : markers) {
    s += line(f.px(m.removed), f.top, f.px(m.removed), f.height - f.bottom, "#f28e2b", 1, "3 3");
    // At the left axis the label starts at its line, so that it is not cut.
    const char* anchor = m.removed == 0 ? "start" : "middle";
    const double x = m.removed == 0 ? f.px(0) + 2 : f.px(m.removed);
    double baseline = f.top + 10;
    // Up to six rows, 11 px apart, are tried. When all six collide, the label goes below them at
    // top + 76, and no box is reserved for it.
    for (int row = 0; row < 6; ++row, baseline += 11) {
      const Box b = labelBox(x, baseline, m.label, anchor);
      if (std::none_of(markerBoxes.begin(), markerBoxes.end(), [&](const Box& o) { return o.overlaps(b); })) {
        markerBoxes.push_back(b);
        break;
      }
    }
    s += text(x, baseline, m.label, anchor, "#b85c00");
  }
  for (int stage = 0; stage <= 5; ++stage) {
    const int removed = stage == 0 ? 0 : k - (60 - 10 * stage);
    if (removed < 0) continue;
    // A stage's dot appears only when the drop table has a row at exactly that stage's removal
    // count.
    auto at = std::find_if(points.begin(), points.end(), [&](const auto& p) { return p.first == removed; });
    if (at != points.end())
      s += "<circle cx=\"" + num(f.px(removed)) + "\" cy=\"" + num(f.py(at->second)) +
           "\" r=\"4\" fill=\"#f28e2b\"><title>stage " + std::to_string(stage) + ": " + std::to_string(k - removed) +
           " items, " + decimalText(at->second, 3) + "</title></circle>";
  }
  return s + "</svg>";
}

std::string wrightMapSvg(const ItemAnalysis& a) {
  // Without a successful Rasch fit there is no Wright map.
  if (!a.psychometrics || !a.psychometrics->rasch || !a.psychometrics->rasch->ok()) return "";
  const Psychometrics& p = *a.psychometrics;
  const RaschFit& fit = *p.rasch;
  double lo = 0, hi = 0;
  long most = 1;
  for (const auto& sc : fit.scores) {
    // Only score groups that have students and a raw score from firstRaw to firstRaw + keptItems
    // count, both for the range and for the longest bar.
    if (sc.n == 0 || sc.raw < fit.firstRaw || sc.raw > fit.firstRaw + fit.keptItems) continue;
    lo = std::min(lo, sc.thetaWle);
    hi = std::max(hi, sc.thetaWle);
    most = std::max(most, sc.n);
  }
  for (const auto& it : fit.items)
    if (!it.excluded) {
      lo = std::min(lo, it.b);
      hi = std::max(hi, it.b);
    }
  // The range always includes 0 and is widened to whole logits plus half a logit: values from -2.3
  // to 1.7 give -3.5 to 2.5, with gridlines from -3 to 2.
  lo = std::floor(lo) - 0.5;
  hi = std::ceil(hi) + 0.5;
  Frame f{560, 420};
  f.x0 = -1;
  f.x1 = 1;
  f.y0 = lo;
  f.y1 = hi;
  std::string s = open(f, "Wright map");
  // The x range of -1 to 1 only splits the width: students go left of px(0), items right of it.
  const double middle = f.px(0);
  for (double y = std::ceil(lo); y <= hi; y += 1) {
    s += line(f.left, f.py(y), f.width - f.right, f.py(y), "#e0e0e0");
    s += text(f.left - 4, f.py(y) + 4, std::to_string(static_cast<int>(y)), "end");
  }
  s += line(middle, f.top, middle, f.height - f.bottom, "#555555");
  s += text((f.left + middle) / 2, f.height - 6, "students");
  s += text((middle + f.width - f.right) / 2, f.height - 6, "items");
  s += "<text x=\"12\" y=\"" + num((f.top + f.height - f.bottom) / 2) +
       "\" text-anchor=\"middle\" fill=\"#333333\" transform=\"rotate(-90 12 " +
       num((f.top + f.height - f.bottom) / 2) + ")\">logits</text>";
  const double barSpace = middle - f.left - 4;
  for (const auto& sc : fit.scores) {
    if (sc.n == 0 || sc.raw < fit.firstRaw || sc.raw > fit.firstRaw + fit.keptItems) continue;
    // Bars grow leftward from the middle line, in proportion to n over the largest n, and are at
    // least 1 px long.
    const double length = std::max(1.0, barSpace * static_cast<double>(sc.n) / static_cast<double>(most));
    s += "<rect x=\"" + num(middle - length) + "\" y=\"" + num(f.py(sc.thetaWle) - 2) + "\" width=\"" + num(length) +
         "\" height=\"4\" fill=\"#4e79a7\"><title>raw " + std::to_string(sc.raw) + ": " + std::to_string(sc.n) +
         " students at " + decimalText(sc.thetaWle, 2) + "</title></rect>";
  }
  // Items at the same height (within a label's height) share a line.
  struct Row {
    double y;
    std::string label;
  };
  std::vector<std::pair<double, int>> items;
  for (std::size_t j = 0; j < fit.items.size(); ++j)
    if (!fit.items[j].excluded) items.emplace_back(fit.items[j].b, p.itemNumbers[j]);
  std::sort(items.begin(), items.end());
  std::vector<Row> rows;
  for (const auto& [b, number] : items) {
    const double y = f.py(b);
    // An item joins the last row while it is within 11 px of that row's first item and the row's
    // label is under 60 characters. Its tick is drawn either way.
    if (!rows.empty() && std::abs(rows.back().y - y) < 11 && rows.back().label.size() < 60)
      rows.back().label += " " + std::to_string(number);
    else
      rows.push_back(Row{y, std::to_string(number)});
    s += line(middle, y, middle + 6, y, "#d62728");
  }
  for (const auto& row : rows) s += text(middle + 10, row.y + 4, row.label, "start");
  return s + "</svg>";
}

std::string itemHistorySvg(const ItemBankHistory& history, double failingRit) {
  if (history.points.empty()) return "";
  Frame f{240, 110};
  f.left = 34;
  f.right = 10;
  f.top = 22;
  f.bottom = 20;
  const std::size_t n = history.points.size();
  f.x0 = 0;
  // A single point gets the x range 0..1 and is drawn in the middle, at x 0.5.
  f.x1 = n > 1 ? static_cast<double>(n - 1) : 1;
  f.y0 = -0.2;
  f.y1 = 1;
  std::string s = open(f, "Question " + std::to_string(history.question) + " in the bank");
  for (const double y : {0.0, 0.5, 1.0}) {
    s += line(f.left, f.py(y), f.width - f.right, f.py(y), "#e0e0e0");
    s += text(f.left - 4, f.py(y) + 4, y == 0.5 ? "0.5" : y == 0 ? "0" : "1", "end");
  }
  s += line(f.left, f.py(failingRit), f.width - f.right, f.py(failingRit), "#e08a2c", 1, "3 3");
  // One lambda draws both p and r_it, through a pointer to member. Values are clamped to -0.2..1,
  // so no point leaves the plot.
  auto series = [&](double BankHistoryPoint::*value, const char* colour) {
    std::string points;
    std::string dots;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = n > 1 ? f.px(static_cast<double>(i)) : f.px(0.5);
      const double y = f.py(std::clamp(history.points[i].*value, f.y0, f.y1));
      points += (points.empty() ? "" : " ") + num(x) + "," + num(y);
      dots += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"2.5\" fill=\"" + colour + "\"/>";
    }
    return "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\"/>" + dots;
  };
  s += series(&BankHistoryPoint::p, "#2c6fbb") + series(&BankHistoryPoint::rIt, "#e08a2c");
  s += text(f.left, f.height - 6, history.points.front().date, "start");
  // Only with two or more points is the last date written, at the right.
  if (n > 1) s += text(f.width - f.right, f.height - 6, history.points.back().date, "end");
  // "p" and "r_it" sit on either side of the x centre, in their series colours, as a legend.
  s += text(f.px((f.x0 + f.x1) / 2) - 4, f.height - 6, "p", "end", "#2c6fbb");
  s += text(f.px((f.x0 + f.x1) / 2) + 4, f.height - 6, "r_it", "start", "#e08a2c");
  return s + "</svg>";
}

}  // namespace veltrane
