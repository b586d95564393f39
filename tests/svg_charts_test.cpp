// Labels on the charts: every item and every stage is named once, and no two
// labels (nor a label and a point) cover each other, however crowded the map.
#include "report/svg_charts.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace veltrane {
namespace {

// A label as drawn, with its box from the same generous font estimate the
// charts promise to keep apart: 7 px a character, 3.5 px for "," and " ",
// 9 px above the baseline and 3 below.
struct Label {
  std::string text, fill;
  double left, top, right, bottom;
};

std::vector<Label> labelsIn(const std::string& svg, const std::set<std::string>& fills) {
  static const std::regex textElement(
      "<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" text-anchor=\"(start|middle|end)\" fill=\"(#[0-9a-f]+)\">([^<]*)</text>");
  std::vector<Label> labels;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), textElement); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (!fills.count(m[4])) continue;
    const std::string t = m[5];
    double w = 0;
    for (char c : t) w += (c == ',' || c == ' ') ? 3.5 : 7;
    const double x = std::stod(m[1]), y = std::stod(m[2]);
    const double left = m[3] == "end" ? x - w : m[3] == "middle" ? x - w / 2 : x;
    labels.push_back({t, m[4], left, y - 9, left + w, y + 3});
  }
  return labels;
}

bool overlap(const Label& a, double left, double top, double right, double bottom) {
  return a.left < right && left < a.right && a.top < bottom && top < a.bottom;
}

void expectApart(const std::vector<Label>& labels) {
  for (std::size_t i = 0; i < labels.size(); ++i)
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_FALSE(overlap(labels[i], labels[j].left, labels[j].top, labels[j].right, labels[j].bottom))
          << "\"" << labels[i].text << "\" and \"" << labels[j].text << "\"";
}

ItemResult item(int number, double p, double rIt, unsigned flags = 0) {
  ItemResult it;
  it.item = number;
  it.p = p;
  it.rIt = rIt;
  it.flags = flags;
  return it;
}

// A class like practice test 206: eight items everyone got right on one
// spot, a tight cloud of good items, pairs a pixel or two apart, and points
// near the edges.
TEST(SvgCharts, MapLabelsNameEveryItemOnceAndNeverOverlap) {
  ItemAnalysis a;
  int n = 0;
  for (int i = 0; i < 8; ++i) a.items.push_back(item(++n, 1.0, 0.0, kNoVariance));
  for (int i = 0; i < 12; ++i) a.items.push_back(item(++n, 0.78 + 0.005 * i, 0.38 + 0.008 * (i % 5)));
  for (int i = 0; i < 6; ++i) a.items.push_back(item(++n, 0.52 + 0.01 * i, 0.52 + 0.01 * (i % 2)));
  for (int i = 0; i < 6; ++i) a.items.push_back(item(++n, 0.88 + 0.02 * i, 0.35 + 0.01 * i, i % 2 ? unsigned{kWeak} : 0u));
  a.items.push_back(item(++n, 0.0, -1.0, kNegative));
  a.items.push_back(item(++n, 0.0, 1.0));
  a.items.push_back(item(++n, 1.0, 1.0));
  a.items.push_back(item(++n, 0.21, 0.15, kWeak));
  const std::string svg = difficultyDiscriminationSvg(a);
  const auto labels = labelsIn(svg, {"#1f77b4", "#d62728"});
  ASSERT_FALSE(labels.empty());
  expectApart(labels);

  // Labels cover no point.
  static const std::regex circle("<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"4\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator(); ++it) {
    const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
    for (const Label& l : labels) EXPECT_FALSE(overlap(l, x - 4, y - 4, x + 4, y + 4)) << l.text << " on a point";
  }

  // Every item named once: shown numbers plus the "+N" of long labels.
  std::multiset<int> shown;
  int hidden = 0;
  for (const Label& l : labels) {
    static const std::regex number("(\\+?)([0-9]+)");
    for (auto it = std::sregex_iterator(l.text.begin(), l.text.end(), number); it != std::sregex_iterator(); ++it) {
      if ((*it)[1] == "+")
        hidden += std::stoi((*it)[2]);
      else
        shown.insert(std::stoi((*it)[2]));
    }
  }
  for (int i = 1; i <= n; ++i) EXPECT_LE(shown.count(i), 1u) << "item " << i;
  EXPECT_EQ(static_cast<int>(shown.size()) + hidden, n);
  // The eight on one spot share one label, in red as flagged.
  EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                          [](const Label& l) { return l.text == "1, 2, 3, 4 +4" && l.fill == "#d62728"; }),
            1);
}

// Stage markers of the TABLE R1 curve: stages at the same count share one
// marker, and markers one item apart go to different rows.
TEST(SvgCharts, StageMarkersNeverOverlap) {
  struct Case {
    int k;
    std::vector<std::string> expected;  // the markers' texts, left to right
  };
  const Case cases[] = {
      {40, {"S0, S2", "S3", "S4", "S5"}},        // stage 2 keeps all 40 items
      {41, {"S0", "S2", "S3", "S4", "S5"}},      // S0 and S2 one item apart
      {51, {"S0", "S1", "S2", "S3", "S4", "S5"}},  // S0 and S1 one item apart
      {120, {"S0", "S1", "S2", "S3", "S4", "S5"}},
  };
  for (const Case& c : cases) {
    ItemAnalysis a;
    a.test.k = c.k;
    for (int removed = 0; removed <= c.k - 10; ++removed)
      a.dropTable.push_back({removed, removed, 0.9 - 0.005 * removed, 50});
    const auto labels = labelsIn(reliabilityCurveSvg(a), {"#b85c00"});
    std::vector<std::string> texts;
    for (const Label& l : labels) texts.push_back(l.text);
    EXPECT_EQ(texts, c.expected) << "k = " << c.k;
    expectApart(labels);
    for (const Label& l : labels) EXPECT_GE(l.left, 47.0) << "k = " << c.k << ": " << l.text << " cut at the axis";
  }
}

}  // namespace
}  // namespace veltrane
