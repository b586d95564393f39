// Black-and-white scans as copiers store them: 1 bit a pixel in a TIFF
// (CCITT group 4 or LZW), written with libtiff; and a group 4 image's bare
// code, as a PDF holds it.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace veltrane::paper::testing {

// Writes the pages of 0/255 images as one 1-bit TIFF (0 = white, as
// copiers write group 4), one strip a page; false when it cannot.
inline bool writeBilevelTiff(const std::filesystem::path& file, const std::vector<cv::Mat>& pages, int compression) {
  TIFF* tif = TIFFOpen(file.string().c_str(), "w");
  if (tif == nullptr) return false;
  bool ok = true;
  for (const cv::Mat& page : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.cols));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.rows));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.rows));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (pages.size() > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(page.cols + 7) / 8);
    for (int y = 0; ok && y < page.rows; ++y) {
      std::fill(row.begin(), row.end(), 0);
      const std::uint8_t* p = page.ptr<std::uint8_t>(y);
      for (int x = 0; x < page.cols; ++x)
        if (p[x] < 128) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

// The group 4 code of a 0/255 image (black runs as black), as a PDF's
// /CCITTFaxDecode image with /K -1 holds it; empty when libtiff fails.
inline std::string groupFourCode(const cv::Mat& page, const std::filesystem::path& scratch) {
  if (!writeBilevelTiff(scratch, {page}, COMPRESSION_CCITTFAX4)) return {};
  TIFF* tif = TIFFOpen(scratch.string().c_str(), "r");
  if (tif == nullptr) return {};
  std::string code(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)), '\0');
  const tmsize_t n = TIFFReadRawStrip(tif, 0, code.data(), static_cast<tmsize_t>(code.size()));
  TIFFClose(tif);
  code.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return code;
}

}  // namespace veltrane::paper::testing
