#include "paper/png_grey.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <libdeflate.h>

#include "paper/page_images.h"

namespace veltrane::paper {

namespace {

std::uint32_t be32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// Undoes one row's filter in place; `prev` is the row above, unfiltered
// (null for the first row), `bpp` the bytes a filter looks back (1 for grey).
bool unfilter(int type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp) {
  switch (type) {
    case 0:
      return true;
    case 1:  // Sub
      for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2:  // Up
      if (prev)
        for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      return true;
    case 3:  // Average
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned left = i >= bpp ? row[i - bpp] : 0u, up = prev ? prev[i] : 0u;
        row[i] = static_cast<std::uint8_t>(row[i] + ((left + up) >> 1));
      }
      return true;
    case 4:  // Paeth
      for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev ? prev[i] : 0, c = prev && i >= bpp ? prev[i - bpp] : 0;
        const int p = b - c, q = a - c;
        const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
        const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        row[i] = static_cast<std::uint8_t>(row[i] + pred);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

cv::Mat decodeGreyPng(std::string_view b) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (b.size() < 8 + 25 || b.substr(0, 8) != kSignature) return {};
  std::uint32_t width = 0, height = 0;
  int depth = 0;
  std::string data;  // the IDAT chunks' bytes, joined
  bool header = false, ended = false, inData = false, dataDone = false;
  for (std::size_t at = 8; !ended;) {
    if (at + 12 > b.size()) return {};
    const std::uint32_t length = be32(b, at);
    if (length > b.size() - at - 12) return {};
    const std::string_view type = b.substr(at + 4, 4), body = b.substr(at + 8, length);
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, b.data() + at + 4, length + 4u));
    if (crc != be32(b, at + 8 + length)) return {};
    if (type == "IHDR") {
      if (header || length != 13) return {};
      width = be32(body, 0);
      height = be32(body, 4);
      depth = static_cast<unsigned char>(body[8]);
      // Grey, deflate, the standard filters, not interlaced.
      if (body[9] != 0 || body[10] != 0 || body[11] != 0 || body[12] != 0) return {};
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return {};
      if (width == 0 || height == 0 || width > 1'000'000 || height > 1'000'000) return {};
      if (static_cast<std::uint64_t>(width) * height > kMaxPagePixels) return {};  // left to the callers' refusal
      header = true;
    } else if (!header) {
      return {};  // IHDR comes first
    } else if (type == "IDAT") {
      if (dataDone) return {};  // the image data in one run of chunks
      inData = true;
      data.append(body);
    } else if (type == "IEND") {
      ended = true;
    } else if (type[0] >= 'A' && type[0] <= 'Z') {
      return {};  // another critical chunk (a palette has no place in grey)
    }
    if (type != "IDAT" && inData) dataDone = true;
    at += 12 + static_cast<std::size_t>(length);
  }
  if (data.empty()) return {};
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth) + 7) / 8;
  // The filtered rows go into an image one byte wider (the filter byte
  // first); the page is the view that leaves that byte out.
  cv::Mat raw(static_cast<int>(height), static_cast<int>(rowBytes + 1), CV_8UC1);
  const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) return {};
  std::size_t used = 0;
  const libdeflate_result r = libdeflate_zlib_decompress_ex(inflater.get(), data.data(), data.size(), raw.data,
                                                            raw.total(), &used, nullptr);
  if (r != LIBDEFLATE_SUCCESS || used != data.size()) return {};  // exactly the image, and nothing after it
  for (int y = 0; y < raw.rows; ++y) {
    std::uint8_t* row = raw.ptr<std::uint8_t>(y);
    if (!unfilter(row[0], row + 1, y > 0 ? raw.ptr<std::uint8_t>(y - 1) + 1 : nullptr, rowBytes, 1)) return {};
  }
  if (depth == 8) return raw(cv::Rect(1, 0, static_cast<int>(width), static_cast<int>(height)));
  // 1, 2 or 4 bits a pixel, first pixel in the high bits, spread to 0-255.
  cv::Mat page(static_cast<int>(height), static_cast<int>(width), CV_8UC1);
  const unsigned mask = (1u << depth) - 1, scale = 255u / mask;
  for (int y = 0; y < page.rows; ++y) {
    const std::uint8_t* in = raw.ptr<std::uint8_t>(y) + 1;
    auto* out = page.ptr<std::uint8_t>(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(depth);
      const unsigned v = (in[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & mask;
      out[x] = static_cast<std::uint8_t>(v * scale);
    }
  }
  return page;
}

}  // namespace veltrane::paper
