// Phone photos of our sheets: tilted up to 20 degrees each way, on wood, a
// dark cloth or a cluttered desk, lit unevenly with a soft shadow, JPEG.
// What must hold as for scans: no wrong answer, at most 1 % of the clear
// marks in review, the ID right or in review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "paper/mark_reader.h"
#include "photo_fixture.h"
#include "sheet_fixture.h"

namespace veltrane::paper {
namespace {

using namespace testing;

struct Shot {
  const char* name;
  PhotoSetup setup;
};

const Shot kShots[] = {
    {"TiltedOnWood", {20, -15, 4, {1200, 1600}, 0.8, Background::Wood, 0.45, 0.35, 85, 3}},
    {"TiltedOnDarkCloth", {-18, 20, -8, {1200, 1600}, 0.75, Background::DarkCloth, 0.5, 0.4, 85, 5}},
    {"TurnedOnClutter", {12, 18, 172, {1200, 1600}, 0.7, Background::Clutter, 0.4, 0.3, 85, 8}},
};

// The marks a test page carries: a random ID and answers, every fourth in
// light pencil, a tenth of the questions left blank.
struct Marked {
  std::string id;
  std::vector<char> answers;  // letter or ' '
  cv::Mat page;
};
Marked markedPage(const SheetLayout& layout, unsigned seed, double dpi) {
  const SheetDesign& design = layout.design;
  std::mt19937 rng(seed);
  Marked m;
  std::vector<MarkSpec> marks;
  for (int i = 0; i < design.idDigits; ++i) {
    m.id += static_cast<char>('0' + rng() % 10);
    marks.push_back({fieldName("id", static_cast<std::size_t>(i + 1)), std::string(1, m.id.back()), Pen::Fill});
  }
  for (int q = 1; q <= design.questions; ++q) {
    m.answers.push_back(rng() % 10 == 0 ? ' ' : static_cast<char>('A' + rng() % static_cast<unsigned>(design.choices)));
    if (m.answers.back() != ' ')
      marks.push_back({fieldName("q", static_cast<std::size_t>(q)), std::string(1, m.answers.back()), q % 4 == 0 ? Pen::Light : Pen::Fill});
  }
  m.page = renderPage(layout, 0, dpi, "Photo");
  drawMarks(m.page, layout.pages[0], dpi, marks);
  return m;
}

class Photographed : public ::testing::TestWithParam<Shot> {};

TEST_P(Photographed, NoWrongAnswerAndFewInReview) {
  const Shot& shot = GetParam();
  SheetDesign design;
  const SheetLayout layout = buildLayout(design);
  const Marked m = markedPage(layout, shot.setup.seed, 150);
  const PageReading r = readPage(phonePhoto(m.page, shot.setup));
  ASSERT_TRUE(r.sheet) << r.problem;
  ASSERT_EQ(r.fields.size(), static_cast<std::size_t>(design.idDigits + design.questions));
  int marked = 0, inReview = 0;
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    const FieldReading& f = r.fields[i];
    const bool isId = i < static_cast<std::size_t>(design.idDigits);
    const char want = isId ? m.id[i] : m.answers[i - static_cast<std::size_t>(design.idDigits)];
    if (want != ' ') ++marked;
    if (f.mark == Mark::Uncertain) {
      if (want != ' ') ++inReview;
      continue;
    }
    const char got = f.mark == Mark::One ? f.value[0] : f.mark == Mark::Blank ? ' ' : 'Z';
    EXPECT_EQ(got, want) << f.field;
  }
  EXPECT_LE(inReview * 100, marked) << inReview << " of " << marked << " clear marks in review";
}

INSTANTIATE_TEST_SUITE_P(Sheets, Photographed, ::testing::ValuesIn(kShots),
                         [](const auto& info) { return std::string(info.param.name); });

// The manual's picture of a photo read (docs/images/photo-read.png): run
// with --gtest_also_run_disabled_tests and VELTRANE_PICTURE=FILE.png. Each
// bubble read as marked is ringed green, one in review orange; the markers
// are crossed in blue.
TEST(PhotoPicture, DISABLED_ForTheManual) {
  const char* file = std::getenv("VELTRANE_PICTURE");
  ASSERT_NE(file, nullptr) << "set VELTRANE_PICTURE to the PNG to write";
  SheetDesign design;
  design.questions = 30;
  const SheetLayout layout = buildLayout(design);
  const Marked m = markedPage(layout, 11, 150);
  const cv::Mat photo = phonePhoto(m.page, {16, -14, 5, {900, 1200}, 0.8, Background::Wood, 0.45, 0.35, 85, 3});
  const PageReading r = readPage(photo);
  ASSERT_TRUE(r.sheet) << r.problem;
  cv::Mat picture;
  cv::cvtColor(photo, picture, cv::COLOR_GRAY2BGR);
  for (const FieldReading& f : r.fields)
    for (const BubbleEvidence& b : f.bubbles) {
      const bool read = f.mark == Mark::One && b.value == f.value;
      const bool doubtful = f.mark == Mark::Uncertain && b.darkness > 0.12;
      if (read || doubtful)
        cv::circle(picture, cv::Point(static_cast<int>(b.centre.x), static_cast<int>(b.centre.y)), 9,
                   read ? cv::Scalar(40, 180, 40) : cv::Scalar(0, 140, 255), 2, cv::LINE_AA);
    }
  const Page& page = layout.pages[0];
  for (const Box& k : page.markers) {
    const cv::Vec3d v = r.toImage * cv::Vec3d(k.x + k.w / 2, k.y + k.h / 2, 1);
    cv::drawMarker(picture, cv::Point(static_cast<int>(v[0] / v[2]), static_cast<int>(v[1] / v[2])), cv::Scalar(255, 80, 0),
                   cv::MARKER_CROSS, 30, 2);
  }
  cv::resize(picture, picture, cv::Size(), 0.6, 0.6, cv::INTER_AREA);  // small enough for the manual
  ASSERT_TRUE(cv::imwrite(file, picture, {cv::IMWRITE_PNG_COMPRESSION, 9}));
}

}  // namespace
}  // namespace veltrane::paper
