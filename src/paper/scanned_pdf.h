// Scanned PDF pages without a rasteriser. A copier's scan-to-PDF page is one
// image drawn over the whole page; its JPEG (or its Flate-compressed pixels)
// is decoded straight to grey here, at the size the page has at the asked
// resolution. A small, defensive reader of PDF objects: every length is
// checked against the file, every walk has a depth limit and remembers what
// it has seen, decompression stops at a bound. Whatever it does not read
// (vector pages, encryption, unusual filters, masks, /Decode arrays,
// rotation, damage) it declines, and the caller rasterises that page instead.
// Toolkit-free.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

#include "paper/page_images.h"

namespace veltrane::paper {

// Random access to the bytes of a PDF, so a file of any length is read a few
// objects at a time.
class PdfBytes {
 public:
  virtual ~PdfBytes() = default;
  virtual std::uint64_t size() const = 0;
  // Up to `count` bytes from `offset`; fewer at the end of the data.
  virtual std::string read(std::uint64_t offset, std::size_t count) const = 0;
};

std::unique_ptr<PdfBytes> pdfBytesInMemory(std::string bytes);
// Null when the file cannot be opened.
std::unique_ptr<PdfBytes> pdfBytesInFile(const std::filesystem::path& file);

// Why the reader declined a file or a page (for the logs and tests; the
// teacher sees the rasteriser's outcome instead).
struct PdfDeclined : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScannedPdf {
 public:
  // Reads the cross-reference (tables and streams, with their earlier
  // revisions) and the page tree. Throws PdfDeclined for an encrypted file
  // or one whose structure it does not read.
  explicit ScannedPdf(std::unique_ptr<PdfBytes> bytes);
  ~ScannedPdf();
  ScannedPdf(const ScannedPdf&) = delete;
  ScannedPdf& operator=(const ScannedPdf&) = delete;

  int pageCount() const;

  // Page `index` (from 0) as 8-bit grey of the page's size at `dpi`, when the
  // page is exactly one 8-bit grey or RGB image (DCT or Flate) over the whole
  // page. Empty when it is anything else, damaged, or its image or page has
  // more than `maxPixels` pixels. Throws nothing but std::bad_alloc.
  cv::Mat pageImage(int index, double dpi, std::uint64_t maxPixels = kMaxPagePixels) const;

  // Why pageImage(index, ...) gives nothing ("" when it gives the page).
  std::string declined(int index, double dpi, std::uint64_t maxPixels = kMaxPagePixels) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veltrane::paper
