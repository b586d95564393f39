// Page images from a file and from memory: the same pixels, and the same
// refusal, naming the image, for bytes that are no readable image.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "paper/page_images.h"
#include "temp_folder.h"

namespace veltrane::paper {
namespace {

using veltrane::testing::TempFolder;

cv::Mat pattern(int width, int height, int shift) {
  cv::Mat m(height, width, CV_8UC1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) m.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>((x * 7 + y * 3 + shift) % 256);
  return m;
}

std::string encoded(const char* ext, const cv::Mat& m) {
  std::vector<std::uint8_t> bytes;
  cv::imencode(ext, m, bytes);
  return {bytes.begin(), bytes.end()};
}

std::vector<cv::Mat> filePages(const TempFolder& dir, const std::string& name, const std::string& bytes) {
  dir.writeText(name, bytes);
  std::vector<cv::Mat> pages;
  readImagePages(dir.path() / name, name, [&](int, const cv::Mat& grey) { pages.push_back(grey.clone()); });
  return pages;
}

TEST(PageImages, MemoryAndFileGiveTheSamePixels) {
  TempFolder dir;
  const cv::Mat first = pattern(40, 30, 0), second = pattern(40, 30, 99);
  ASSERT_TRUE(cv::imwritemulti((dir.path() / "two.tif").string(), std::vector<cv::Mat>{first, second}));
  const std::string tiffBytes = TempFolder::readFile(dir.path() / "two.tif");
  struct Row {
    const char* name;
    std::string bytes;
    std::size_t pages;
  };
  const Row rows[] = {{"a.png", encoded(".png", first), 1}, {"a.jpg", encoded(".jpg", first), 1}, {"a.tif", tiffBytes, 2}};
  for (const Row& row : rows) {
    const std::vector<cv::Mat> pages = filePages(dir, row.name, row.bytes);
    ASSERT_EQ(pages.size(), row.pages) << row.name;
    const cv::Mat fromMemory = decodeImage(row.bytes, row.name);
    ASSERT_EQ(fromMemory.type(), CV_8UC1) << row.name;
    EXPECT_EQ(cv::norm(fromMemory, pages[0], cv::NORM_INF), 0) << row.name;
  }
  // PNG and TIFF are lossless: the pixels written come back.
  EXPECT_EQ(cv::norm(decodeImage(rows[0].bytes, "a.png"), first, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(filePages(dir, "b.tif", tiffBytes)[1], second, cv::NORM_INF), 0);
}

TEST(PageImages, BadBytesAreRefusedAlikeFromMemoryAndFile) {
  TempFolder dir;
  const std::string png = encoded(".png", pattern(40, 30, 0));
  std::string huge = png.substr(0, 33);  // a header announcing 20,000 x 20,000 pixels
  huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x4E, huge[23] = 0x20;
  struct Row {
    std::string bytes;
    const char* message;
  };
  const Row rows[] = {
      {"", "x.img: the file is empty"},
      {png.substr(0, png.size() / 3), "x.img: the image is damaged or truncated"},
      {huge, "x.img: a page of 20000 x 20000 pixels is larger than the 100 megapixels read"},
      {"not an image\n", "x.img: expected a PNG, JPEG or TIFF image"},
      {std::string("II*\0", 4), "x.img: the image is damaged (no readable header)"},
      {std::string("II*\0\x08\0\0\0", 8), "x.img: the image is damaged (no readable header)"},
      // A first directory at 4 GB - 1: the offset must not wrap round.
      {std::string("II*\0\xFF\xFF\xFF\xFF", 8) + std::string(64, '\x81'), "x.img: the image is damaged (no readable header)"},
  };
  for (const Row& row : rows) {
    for (const bool memory : {true, false}) {
      try {
        if (memory) decodeImage(row.bytes, "x.img");
        else filePages(dir, "x.img", row.bytes);
        ADD_FAILURE() << row.message << " not refused " << (memory ? "from memory" : "from the file");
      } catch (const PaperError& e) {
        EXPECT_EQ(std::string(e.what()), row.message) << (memory ? "from memory" : "from the file");
      }
    }
  }
}

}  // namespace
}  // namespace veltrane::paper
