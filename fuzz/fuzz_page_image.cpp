// The image entry points of `veltrane scan`: any bytes as a PNG, JPEG or TIFF
// image, decoded from memory and read as a sheet. It must refuse with a
// message naming the image or give a reading; never crash, hang or take
// unbounded memory. A TIFF also goes through its file, page by page (OpenCV
// decodes only a TIFF's first page from memory).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "paper/mark_reader.h"
#include "paper/page_images.h"

namespace {

using namespace veltrane::paper;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

void readSheet(const cv::Mat& grey) {
  const PageReading r = readPage(grey);
  if (!r.sheet && r.problem.empty()) fail("a page neither read nor refused");
}

void checkRefusal(const PaperError& e) {
  if (std::string(e.what()).rfind("scan.png", 0) != 0) fail(std::string("a refusal that does not name the file: ") + e.what());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    readSheet(decodeImage(bytes, "scan.png"));
  } catch (const PaperError& e) {
    checkRefusal(e);
  }
  if (sniffKind(bytes) != FileKind::Tiff) return 0;
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fuzz_page_image_" + std::to_string(::getpid()));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  try {
    readImagePages(file, "scan.png", [](int, const cv::Mat& grey) { readSheet(grey); });
  } catch (const PaperError& e) {
    checkRefusal(e);
  }
  return 0;
}
