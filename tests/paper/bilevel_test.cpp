// Black-and-white scans (1 bit a pixel): a dithered or thresholded sheet,
// stored as copiers store it (TIFF group 4 or LZW, a 1-bit PNG), reads as
// its grey original does. Degraded in memory, the same pages are cases of
// the reader's suite (mark_reader_test).
#include <gtest/gtest.h>

#include "bilevel_fixture.h"
#include "paper/bilevel.h"
#include "paper/mark_reader.h"
#include "paper/page_images.h"
#include "sheet_fixture.h"
#include "temp_folder.h"

namespace veltrane::paper {
namespace {

using namespace veltrane::paper::testing;

// Questions as read ('?' uncertain, 'Z' several), then the ID ('?' where
// a column is not one clear digit).
std::string readAll(const cv::Mat& grey) {
  const PageReading r = readPage(grey);
  if (!r.sheet) return "not a sheet: " + r.problem;
  std::string answers, id;
  for (const FieldReading& f : r.fields) {
    const char c = f.mark == Mark::One ? f.value[0] : f.mark == Mark::Blank ? ' ' : f.mark == Mark::Several ? 'Z' : '?';
    (f.field[0] == 'q' ? answers : id) += c;
  }
  return answers + "|" + id;
}

TEST(BlackAndWhite, EveryFileKindReadsTheTruth) {
  veltrane::testing::TempFolder dir;
  SheetDesign design;
  design.questions = 30;
  const SheetLayout layout = buildLayout(design);
  cv::Mat grey = renderPage(layout, 0, 200, "Quiz");
  std::vector<MarkSpec> marks;
  std::string truth;
  for (int q = 1; q <= design.questions; ++q) {
    const char letter = q % 7 == 0 ? ' ' : static_cast<char>('A' + q * 3 % 5);
    truth += letter;
    // Every third answer in light pencil: a scatter of dots once dithered.
    if (letter != ' ') marks.push_back({"q" + std::to_string(q), std::string(1, letter), q % 3 == 0 ? Pen::Light : Pen::Fill});
  }
  const std::string id = "305182746";
  for (int d = 1; d <= 9; ++d) marks.push_back({"id" + std::to_string(d), id.substr(static_cast<std::size_t>(d - 1), 1)});
  drawMarks(grey, layout.pages[0], 200, marks);
  grey = addNoise(grey, 6, 3);
  const cv::Mat dithered = dither(grey);
  EXPECT_FALSE(isBilevel(grey));
  EXPECT_EQ(areaAverage(grey).data, grey.data);  // a grey page is read as it is
  EXPECT_TRUE(isBilevel(dithered));

  cv::Mat upsideDown;
  cv::rotate(dithered, upsideDown, cv::ROTATE_180);
  ASSERT_TRUE(writeBilevelTiff(dir.path() / "g4.tif", {dithered, upsideDown}, COMPRESSION_CCITTFAX4));
  ASSERT_TRUE(writeBilevelTiff(dir.path() / "lzw.tif", {dithered}, COMPRESSION_LZW));
  ASSERT_TRUE(cv::imwrite((dir.path() / "bilevel.png").string(), dithered, {cv::IMWRITE_PNG_BILEVEL, 1}));
  const std::string want = truth + "|" + id;
  for (const char* name : {"g4.tif", "lzw.tif", "bilevel.png"}) {
    int pages = 0;
    readImagePages(dir.path() / name, name, [&](int n, const cv::Mat& page) {
      ++pages;
      if (n == 1) {
        EXPECT_EQ(cv::norm(page, dithered, cv::NORM_INF), 0) << name;  // stored without loss
      }
      EXPECT_EQ(readAll(page), want) << name << ", page " << n;
    });
    EXPECT_EQ(pages, std::string(name) == "g4.tif" ? 2 : 1) << name;
  }
}

}  // namespace
}  // namespace veltrane::paper
