// The PDF object reader of `veltrane scan`: any bytes as a scanned PDF, read
// from memory. It must decline or give pages of the asked size; never crash,
// hang or take unbounded memory. Images are capped at a megapixel here so
// that a hostile JPEG header does not slow the fuzzing down.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "paper/scanned_pdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane::paper;
  constexpr std::uint64_t kCap = 1 << 20;
  constexpr double kDpi = 36;  // A4 at 36 dpi is 298 x 421
  try {
    const ScannedPdf pdf(pdfBytesInMemory(std::string(reinterpret_cast<const char*>(data), size)));
    if (pdf.pageCount() < 1) {
      std::fprintf(stderr, "fuzz check failed: a PDF read with no pages\n");
      std::abort();
    }
    for (int i = 0; i < pdf.pageCount() && i < 8; ++i) {
      const cv::Mat page = pdf.pageImage(i, kDpi, kCap);
      if (!page.empty() && (page.type() != CV_8UC1 || static_cast<std::uint64_t>(page.total()) > kCap)) {
        std::fprintf(stderr, "fuzz check failed: a page of the wrong kind or size\n");
        std::abort();
      }
      if (page.empty() == pdf.declined(i, kDpi, kCap).empty()) {
        std::fprintf(stderr, "fuzz check failed: a page both given and declined\n");
        std::abort();
      }
    }
  } catch (const PdfDeclined&) {
  }
  return 0;
}
