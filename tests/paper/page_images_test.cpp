// Page images from a file and from memory: the same pixels, and the same
// refusal, naming the image, for bytes that are no readable image.
#include <gtest/gtest.h>

#include <libheif/heif.h>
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

// A HEIC of `grey` (lossy HEVC, by libheif's encoder), to be shown turned as
// EXIF orientation `orientation` says (libheif stores that as the image's
// own rotation).
std::string heic(const cv::Mat& grey, int orientation = 1) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  if (encoder == nullptr) {
    heif_context_free(context);
    return {};
  }
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(grey.cols, grey.rows, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, grey.cols, grey.rows, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x)
      for (int c = 0; c < 3; ++c) plane[y * stride + x * 3 + c] = grey.at<std::uint8_t>(y, x);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(orientation);
  heif_context_encode_image(context, image, encoder, options, nullptr);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_image_release(image);
  std::string out;
  heif_writer writer{};
  writer.writer_api_version = 1;
  writer.write = [](heif_context*, const void* data, std::size_t size, void* target) {
    static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
  };
  heif_context_write(context, &writer, &out);
  heif_context_free(context);
  return out;
}

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// EXIF (a big-endian TIFF structure) that says only the orientation.
std::string exif(int orientation) {
  return std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) + static_cast<char>(orientation) +
         std::string(6, '\0');
}

// A JPEG with an EXIF segment after its start.
std::string jpegWithExif(const cv::Mat& m, int orientation) {
  const std::string plain = encoded(".jpg", m), app1 = "Exif" + std::string(2, '\0') + exif(orientation);
  const std::size_t length = app1.size() + 2;
  return plain.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + app1 +
         plain.substr(2);
}

// A WebP in the extended form: its header, the image's own chunk, and EXIF
// chunk after it, as cameras write it.
std::string webpWithExif(const cv::Mat& m, int orientation) {
  std::vector<std::uint8_t> bytes;
  cv::imencode(".webp", m, bytes, {cv::IMWRITE_WEBP_QUALITY, 101});
  const std::string plain(bytes.begin(), bytes.end()), meta = exif(orientation);
  auto le24 = [](int v) { return le32(static_cast<std::uint32_t>(v)).substr(0, 3); };
  const std::string body = "WEBP" + std::string("VP8X") + le32(10) + std::string("\x08\0\0\0", 4) + le24(m.cols - 1) +
                           le24(m.rows - 1) + plain.substr(12) + "EXIF" + le32(static_cast<std::uint32_t>(meta.size())) + meta;
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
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
  std::vector<std::uint8_t> webp;
  cv::imencode(".webp", first, webp, {cv::IMWRITE_WEBP_QUALITY, 101});  // lossless
  const Row rows[] = {{"a.png", encoded(".png", first), 1},
                      {"a.jpg", encoded(".jpg", first), 1},
                      {"a.tif", tiffBytes, 2},
                      {"a.webp", std::string(webp.begin(), webp.end()), 1},
                      {"a.heic", heic(first), 1}};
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
  EXPECT_EQ(cv::norm(decodeImage(rows[3].bytes, "a.webp"), first, cv::NORM_INF), 0);
  EXPECT_LT(cv::norm(decodeImage(rows[4].bytes, "a.heic"), first, cv::NORM_L1) / first.total(), 8.0);  // lossy
}

// A phone photo stored sideways (the camera held upright) comes out upright,
// whether the photo says so in EXIF (JPEG, WebP) or by its own rotation (HEIC).
TEST(PageImages, PhotosAreTurnedUprightAsTheySay) {
  TempFolder dir;
  cv::Mat upright(64, 96, CV_8UC1, cv::Scalar(255));
  upright(cv::Rect(0, 0, 32, 24)).setTo(0);  // a dark block at the top left
  cv::Mat stored;
  cv::rotate(upright, stored, cv::ROTATE_90_COUNTERCLOCKWISE);  // shown turned 90 degrees clockwise: orientation 6
  struct Row {
    const char* name;
    std::string bytes;
  };
  const Row rows[] = {{"photo.jpg", jpegWithExif(stored, 6)}, {"photo.webp", webpWithExif(stored, 6)}, {"photo.heic", heic(stored, 6)}};
  for (const Row& row : rows) {
    const std::vector<cv::Mat> pages = filePages(dir, row.name, row.bytes);
    ASSERT_EQ(pages.size(), 1u) << row.name;
    ASSERT_EQ(pages[0].size(), upright.size()) << row.name;
    EXPECT_LT(cv::mean(pages[0](cv::Rect(4, 4, 20, 14)))[0], 40) << row.name;
    EXPECT_GT(cv::mean(pages[0](cv::Rect(60, 36, 30, 24)))[0], 215) << row.name;
  }
}

TEST(PageImages, BadBytesAreRefusedAlikeFromMemoryAndFile) {
  TempFolder dir;
  const std::string png = encoded(".png", pattern(40, 30, 0));
  std::string huge = png.substr(0, 33);  // a header announcing 20,000 x 20,000 pixels
  huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x4E, huge[23] = 0x20;
  const std::string webp = webpWithExif(pattern(40, 30, 0), 1), heicBytes = heic(pattern(40, 30, 0));
  std::string hugeWebp = webp;  // the extended header announcing 20,000 x 20,000
  hugeWebp.replace(24, 6, std::string("\x1f\x4e\0\x1f\x4e\0", 6));
  struct Row {
    std::string bytes;
    const char* message;
  };
  const Row rows[] = {
      {"", "x.img: the file is empty"},
      {png.substr(0, png.size() / 3), "x.img: the image is damaged or truncated"},
      {huge, "x.img: a page of 20000 x 20000 pixels is larger than the 100 megapixels read"},
      {"not an image\n", "x.img: expected a PNG, JPEG, TIFF, WebP or HEIC image"},
      {webp.substr(0, webp.size() / 2), "x.img: the image is damaged or truncated"},
      {hugeWebp, "x.img: a page of 20000 x 20000 pixels is larger than the 100 megapixels read"},
      {heicBytes.substr(0, heicBytes.size() / 2), "x.img: the image is damaged or truncated"},
      {std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16), "x.img: the image is damaged or truncated"},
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
