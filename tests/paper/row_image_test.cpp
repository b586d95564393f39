// The picture of a row the teacher reviews: upright and in the right place
// whatever the page's orientation on the scanner.
#include <gtest/gtest.h>

#include "paper/row_image.h"
#include "sheet_fixture.h"

namespace veltrane::paper {
namespace {

using namespace testing;

// Mean grey of the disc of radius r (pixels) at c.
double meanAt(const cv::Mat& img, cv::Point2d c, double r) {
  cv::Mat mask = cv::Mat::zeros(img.size(), CV_8UC1);
  cv::circle(mask, cv::Point(static_cast<int>(c.x), static_cast<int>(c.y)), static_cast<int>(r), cv::Scalar(255),
             cv::FILLED);
  return cv::mean(img, mask)[0];
}

TEST(RowImage, FieldsOfAPicture) {
  struct Row {
    const char* name;
    const char* field;
    bool in;
  };
  for (const Row& r : {Row{"q1", "q1", true}, Row{"q1", "q10", false}, Row{"q10", "q1", false},
                       Row{"id", "id1", true}, Row{"id", "id9", true}, Row{"id", "id", false},
                       Row{"version", "version", true}, Row{"id", "q1", false}})
    EXPECT_EQ(inFieldPicture(r.name, r.field), r.in) << r.name << " / " << r.field;
}

// q3 marked C on a page scanned upside down and a little skewed: the picture
// shows the row as printed, with the mark under C (upside down it would be
// under B), and looks like the picture of the same page scanned upright.
TEST(RowImage, UpsideDownPageGivesTheRowUpright) {
  SheetDesign design;
  design.questions = 6;
  design.choices = 4;
  const SheetLayout layout = buildLayout(design);
  cv::Mat upright = renderPage(layout, 0, 200, "Quiz");
  drawMarks(upright, layout.pages[0], 200, {{"q3", "C"}, {"q5", "A", Pen::Half}, {"id1", "4"}});
  const cv::Mat turned = rotate(upright, 183.0);

  const PageReading straight = readPage(upright), reading = readPage(turned);
  ASSERT_TRUE(straight.sheet) << straight.problem;
  ASSERT_TRUE(reading.sheet) << reading.problem;
  const cv::Mat a = fieldPicture(upright, straight, "q3"), b = fieldPicture(turned, reading, "q3");
  ASSERT_FALSE(b.empty());
  ASSERT_EQ(a.size(), b.size());

  // Where the bubbles of q3 are in the picture: the layout in mm, less the
  // picture's corner (9 mm left of the first bubble, 2.5 mm above).
  std::vector<cv::Point2d> centres;
  double left = 1e9, top = 1e9, right = 0;
  for (const Bubble& bubble : layout.pages[0].bubbles)
    if (bubble.field == "q3") {
      centres.emplace_back(bubble.x, bubble.y);
      left = std::min(left, bubble.x - bubble.w / 2 - 9.0);
      top = std::min(top, bubble.y - bubble.h / 2 - 2.5);
      right = std::max(right, bubble.x + bubble.w / 2 + 2.5);
    }
  ASSERT_EQ(centres.size(), 4u);
  EXPECT_NEAR(b.cols, (right - left) * kRowImageScale, 1.0);
  for (std::size_t k = 0; k < centres.size(); ++k) {
    const cv::Point2d at((centres[k].x - left) * kRowImageScale, (centres[k].y - top) * kRowImageScale);
    const double grey = meanAt(b, at, 1.2 * kRowImageScale);
    if (k == 2) EXPECT_LT(grey, 110) << "C is marked";
    else EXPECT_GT(grey, 180) << "letter " << static_cast<char>('A' + k) << " is blank";
  }
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  EXPECT_LT(cv::mean(difference)[0], 12.0);

  // The ID picture holds the whole grid and, above it, the name box (from
  // 31 mm down, to 50 mm from the right edge) with the label left of it (15
  // mm left of the first digit's box); a field the page lacks has none.
  const cv::Mat id = fieldPicture(turned, reading, "id");
  double gridBottom = 0;
  for (const Bubble& bubble : layout.pages[0].bubbles)
    if (bubble.field.rfind("id", 0) == 0) gridBottom = std::max(gridBottom, bubble.y + bubble.h / 2);
  EXPECT_NEAR(id.rows, (gridBottom + 2.5 - (31.0 - 2.5)) * kRowImageScale, 1.0);
  EXPECT_NEAR(id.cols, (layout.pages[0].width - 50.0 + 2.5 - (22.0 + 8.0 - 2.75 - 15.0)) * kRowImageScale, 5.0);
  const cv::Mat page = fieldPicture(turned, reading, "page", kPageImageScale);
  EXPECT_NEAR(page.cols, layout.pages[0].width * kPageImageScale, 1.0);
  EXPECT_TRUE(fieldPicture(turned, reading, "q7").empty());
  EXPECT_TRUE(fieldPicture(turned, PageReading{}, "q3").empty());
}

}  // namespace
}  // namespace veltrane::paper
