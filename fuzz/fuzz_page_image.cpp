// The image entry point of `veltrane scan`: any bytes as a PNG, JPEG or TIFF
// file, decoded page by page and read. It must refuse with a message or give
// a reading; never crash, hang or take unbounded memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "paper/mark_reader.h"
#include "paper/page_images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane::paper;
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fuzz_page_image_" + std::to_string(::getpid()));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    readImagePages(file, "scan.png", [](int, const cv::Mat& grey) {
      const PageReading r = readPage(grey);
      if (!r.sheet && r.problem.empty()) {
        std::fprintf(stderr, "fuzz check failed: a page neither read nor refused\n");
        std::abort();
      }
    });
  } catch (const PaperError& e) {
    if (std::string(e.what()).rfind("scan.png", 0) != 0) {
      std::fprintf(stderr, "fuzz check failed: a refusal that does not name the file: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
