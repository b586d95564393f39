// Page images from files: PNG, JPEG, TIFF (every page of a multi-page
// TIFF), WebP and HEIC/HEIF (phone photos), one page at a time as 8-bit
// grey, a photo turned upright as its EXIF orientation (HEIF: its own
// rotation) says. The header is checked before
// anything is decoded: a page of more than kMaxPagePixels is refused, so a
// hostile or mistaken file cannot take the memory. Toolkit-free (PDF pages
// come from pdf_pages.h, which needs Qt).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

namespace veltrane::paper {

// A file or page that cannot be read; the message names the file (and page).
struct PaperError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// 100 million pixels: an A3 page at 600 dpi is 70 million.
inline constexpr std::uint64_t kMaxPagePixels = 100'000'000;

enum class FileKind { Png, Jpeg, Tiff, Webp, Heif, Pdf, Unknown };

// The kind by the file's first bytes (the name does not count).
FileKind sniffKind(const std::string& head);

// Calls `page(number, grey)` for each page (from 1) of an image file, in order, decoding one page at a time. Throws PaperError naming
// `shown` for an empty, damaged, truncated or oversized file, before any
// page is handed on when the header already shows it.
void readImagePages(const std::filesystem::path& file, const std::string& shown,
                    const std::function<void(int, const cv::Mat&)>& page);

// One image held in memory (a TIFF's first page) as 8-bit
// grey, its header checked as readImagePages checks it. Throws PaperError
// naming `shown`.
cv::Mat decodeImage(const std::string& bytes, const std::string& shown);

}  // namespace veltrane::paper
