// Grey PNGs decoded by our own path give OpenCV's pixels: every row filter,
// every grey bit depth; a file it does not take (colour, 16-bit, interlaced,
// damaged) is declined and read by OpenCV as before, with the same result.
#include <gtest/gtest.h>

#include <zlib.h>

#include <opencv2/imgcodecs.hpp>

#include "paper/page_images.h"
#include "paper/png_grey.h"

namespace veltrane::paper {
namespace {

void put32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
}

void chunk(std::string& png, const char* type, const std::string& body) {
  put32(png, static_cast<std::uint32_t>(body.size()));
  const std::string typed = type + body;
  png += typed;
  put32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

struct PngShape {
  int depth = 8, colourType = 0, interlace = 0;
  bool splitData = false;   // the data in two IDAT chunks
  std::string extraData;    // bytes after the zlib stream, inside IDAT
};

// A PNG written by hand: row y of `packed` (rows of packed samples) filtered
// with filter y % 5, so every filter is met against every other above it.
std::string handPng(const std::vector<std::string>& packed, int width, const PngShape& shape) {
  const std::size_t bpp = shape.depth == 16 ? 2 : 1;
  std::string raw;
  for (std::size_t y = 0; y < packed.size(); ++y) {
    const int filter = static_cast<int>(y % 5);
    const std::string& row = packed[y];
    const std::string up = y > 0 ? packed[y - 1] : std::string(row.size(), '\0');
    raw += static_cast<char>(filter);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const int a = i >= bpp ? static_cast<unsigned char>(row[i - bpp]) : 0, b = static_cast<unsigned char>(up[i]);
      const int c = i >= bpp ? static_cast<unsigned char>(up[i - bpp]) : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int predictor[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
      raw += static_cast<char>(static_cast<unsigned char>(row[i]) - predictor[filter]);
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
  z.resize(size);
  z += shape.extraData;
  std::string png("\x89PNG\r\n\x1a\n", 8), header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(packed.size()));
  header += {static_cast<char>(shape.depth), static_cast<char>(shape.colourType), 0, 0, static_cast<char>(shape.interlace)};
  chunk(png, "IHDR", header);
  chunk(png, "tEXt", std::string("Software\0test", 13));
  if (shape.splitData) {
    chunk(png, "IDAT", z.substr(0, z.size() / 3));
    chunk(png, "IDAT", z.substr(z.size() / 3));
  } else {
    chunk(png, "IDAT", z);
  }
  chunk(png, "IEND", "");
  return png;
}

// Rows of random bytes below `levels`: `rowBytes` each. Few levels make the
// Paeth filter's ties common.
std::vector<std::string> randomRows(int rows, std::size_t rowBytes, unsigned seed, int levels = 256) {
  cv::RNG rng(seed);
  std::vector<std::string> out(static_cast<std::size_t>(rows), std::string(rowBytes, '\0'));
  for (auto& r : out)
    for (auto& c : r) c = static_cast<char>(rng.uniform(0, levels));
  return out;
}

cv::Mat openCv(const std::string& png) {
  const cv::Mat bytes(1, static_cast<int>(png.size()), CV_8U, const_cast<char*>(png.data()));
  return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

TEST(GreyPng, SamePixelsAsOpenCvForEveryFilterAndDepth) {
  struct Case {
    int depth, width, levels;
    bool split;
  };
  for (const Case c : {Case{8, 37, 256, false}, Case{8, 64, 3, true}, Case{4, 29, 256, false}, Case{2, 31, 256, true},
                       Case{1, 45, 256, false}}) {
    const std::size_t rowBytes = (static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.depth) + 7) / 8;
    const std::string png = handPng(randomRows(40, rowBytes, static_cast<unsigned>(c.depth * 100 + c.width), c.levels),
                                    c.width, PngShape{c.depth, 0, 0, c.split, {}});
    const cv::Mat ours = decodeGreyPng(png), theirs = openCv(png);
    ASSERT_FALSE(theirs.empty());
    ASSERT_FALSE(ours.empty()) << "depth " << c.depth;
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0) << "depth " << c.depth << ", width " << c.width;
    EXPECT_EQ(cv::norm(decodeImage(png, "page.png"), theirs, cv::NORM_INF), 0);
  }
  // As OpenCV writes them: 8-bit grey and 1-bit black and white.
  cv::Mat page(120, 90, CV_8UC1);
  cv::randu(page, 0, 256);
  std::vector<std::uint8_t> bytes;
  cv::imencode(".png", page, bytes);
  EXPECT_EQ(cv::norm(decodeGreyPng({reinterpret_cast<const char*>(bytes.data()), bytes.size()}), page, cv::NORM_INF), 0);
  cv::Mat black = page > 128;
  cv::imencode(".png", black, bytes, {cv::IMWRITE_PNG_BILEVEL, 1});
  EXPECT_EQ(cv::norm(decodeGreyPng({reinterpret_cast<const char*>(bytes.data()), bytes.size()}), black, cv::NORM_INF), 0);
}

TEST(GreyPng, DeclinesWhatItDoesNotTakeAndOpenCvReadsItAsBefore) {
  const auto rows = randomRows(9, 24, 7);
  std::string badCrc = handPng(rows, 24, {});
  badCrc[badCrc.size() - 20] ^= 0x40;  // inside the image data
  const std::string good = handPng(rows, 24, {});
  const struct {
    const char* what;
    std::string png;
  } cases[] = {
      {"colour", handPng(randomRows(9, 24 * 3, 7), 24, PngShape{8, 2, 0, false, {}})},
      {"16-bit grey", handPng(randomRows(9, 48, 7), 24, PngShape{16, 0, 0, false, {}})},
      {"interlaced", handPng(rows, 24, PngShape{8, 0, 1, false, {}})},
      {"a damaged checksum", badCrc},
      {"bytes after the image data", handPng(rows, 24, PngShape{8, 0, 0, false, "xyz"})},
      {"cut short", good.substr(0, good.size() - 30)},
      {"no image data", good.substr(0, 33) + good.substr(good.size() - 12)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(decodeGreyPng(c.png).empty()) << c.what;
    // Read from memory as OpenCV reads it, or refused as before.
    const cv::Mat theirs = openCv(c.png);
    if (theirs.empty()) {
      EXPECT_THROW(decodeImage(c.png, "page.png"), PaperError) << c.what;
    } else {
      EXPECT_EQ(cv::norm(decodeImage(c.png, "page.png"), theirs, cv::NORM_INF), 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace veltrane::paper
