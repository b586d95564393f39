#include "paper/page_images.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace veltrane::paper {

namespace {

struct Size {
  std::uint64_t width = 0, height = 0;
};

std::uint32_t be(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// The page sizes the header gives; empty when it gives none (damaged).
std::vector<Size> headerSizes(FileKind kind, const std::string& b) {
  std::vector<Size> sizes;
  if (kind == FileKind::Png) {
    if (b.size() >= 24 && b.compare(12, 4, "IHDR") == 0) sizes.push_back({be(b, 16, 4), be(b, 20, 4)});
  } else if (kind == FileKind::Jpeg) {
    std::size_t at = 2;
    while (at + 4 <= b.size() && static_cast<unsigned char>(b[at]) == 0xFF) {
      const unsigned m = static_cast<unsigned char>(b[at + 1]);
      if (m == 0xFF) {  // fill byte
        ++at;
        continue;
      }
      const std::size_t length = be(b, at + 2, 2);
      const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
      if (frame && at + 9 <= b.size()) {
        sizes.push_back({be(b, at + 7, 2), be(b, at + 5, 2)});
        break;
      }
      if (length < 2) break;
      at += 2 + length;
    }
  } else if (kind == FileKind::Tiff) {
    if (b.size() < 8) return {};
    const bool little = b[0] == 'I';
    auto get = [&](std::size_t at, int bytes) { return little ? le(b, at, bytes) : be(b, at, bytes); };
    std::set<std::uint32_t> seen;  // a directory chain that loops is damaged
    for (std::uint32_t ifd = get(4, 4); ifd != 0; ) {
      // In 64 bits: an offset near 4 GB must not wrap round into the file.
      if (!seen.insert(ifd).second || ifd + 2ull > b.size()) return {};
      const std::uint32_t entries = get(ifd, 2);
      if (ifd + 2 + entries * 12ull + 4 > b.size()) return {};
      Size s;
      for (std::uint32_t e = 0; e < entries; ++e) {
        const std::size_t at = ifd + 2 + e * 12ull;
        const std::uint32_t tag = get(at, 2), type = get(at + 2, 2);
        const std::uint32_t value = type == 3 ? get(at + 8, 2) : get(at + 8, 4);
        if (tag == 256) s.width = value;
        if (tag == 257) s.height = value;
      }
      sizes.push_back(s);
      ifd = get(ifd + 2 + entries * 12ull, 4);
    }
  }
  return sizes;
}

cv::Mat toGrey(const cv::Mat& m) {
  cv::Mat g = m;
  if (m.depth() != CV_8U) m.convertTo(g, CV_8U, m.depth() == CV_16U ? 1.0 / 257 : 1.0);
  if (g.channels() == 3) cv::cvtColor(g, g, cv::COLOR_BGR2GRAY);
  else if (g.channels() == 4) cv::cvtColor(g, g, cv::COLOR_BGRA2GRAY);
  return g;
}

// The page sizes of an image whose first bytes (a TIFF's: all of them) are
// `head`, each checked against kMaxPagePixels. Throws PaperError naming
// `shown` (and the page) for a damaged or oversized header.
std::vector<Size> checkedSizes(const std::string& head, FileKind kind, const std::string& shown) {
  std::vector<Size> sizes = headerSizes(kind, head);
  if (sizes.empty()) throw PaperError(shown + ": the image is damaged (no readable header)");
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const Size s = sizes[i];
    const std::string where = sizes.size() > 1 ? shown + ", page " + std::to_string(i + 1) : shown;
    if (s.width == 0 || s.height == 0) throw PaperError(where + ": the image is damaged (no size)");
    if (s.width * s.height > kMaxPagePixels)
      throw PaperError(where + ": a page of " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                       " pixels is larger than the 100 megapixels read");
  }
  return sizes;
}

}  // namespace

FileKind sniffKind(const std::string& h) {
  if (h.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return FileKind::Png;
  if (h.rfind("\xFF\xD8\xFF", 0) == 0) return FileKind::Jpeg;
  if (h.rfind("II*", 0) == 0 && h.size() >= 4 && h[3] == 0) return FileKind::Tiff;
  if (h.rfind(std::string("MM\0*", 4), 0) == 0) return FileKind::Tiff;
  if (h.rfind("%PDF-", 0) == 0) return FileKind::Pdf;
  return FileKind::Unknown;
}

void readImagePages(const std::filesystem::path& file, const std::string& shown,
                    const std::function<void(int, const cv::Mat&)>& page) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PaperError(shown + ": cannot be read");
  // Every header field we check lies in the first megabyte but for TIFF
  // directories, which may sit anywhere: read TIFFs whole (they are pages of
  // pixels, and the header check happens before any is decoded). The buffer
  // is sized from the file (a small scan is not a megabyte to clear first);
  // a stream that cannot seek (a pipe) reads up to the megabyte.
  std::streamoff length = 1 << 20;
  if (in.seekg(0, std::ios::end)) {
    if (const std::streamoff end = in.tellg(); end >= 0) length = std::min(end, length);
  }
  in.clear();
  in.seekg(0, std::ios::beg);
  std::string head(static_cast<std::size_t>(length), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.empty()) throw PaperError(shown + ": the file is empty");
  const FileKind kind = sniffKind(head);
  if (kind == FileKind::Unknown || kind == FileKind::Pdf)
    throw PaperError(shown + ": expected a PNG, JPEG or TIFF image");
  if (kind == FileKind::Tiff) head.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::vector<Size> sizes = checkedSizes(head, kind, shown);
  const int count = static_cast<int>(sizes.size());
  for (int i = 0; i < count; ++i) {
    const std::string where = count > 1 ? shown + ", page " + std::to_string(i + 1) : shown;
    cv::Mat decoded;
    try {
      if (kind == FileKind::Tiff) {
        std::vector<cv::Mat> one;
        if (cv::imreadmulti(file.string(), one, i, 1, cv::IMREAD_GRAYSCALE) && !one.empty()) decoded = one[0];
      } else {
        decoded = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
      }
    } catch (const cv::Exception&) {
      decoded.release();
    }
    if (decoded.empty()) throw PaperError(where + ": the image is damaged or truncated");
    page(i + 1, toGrey(decoded));
  }
}

cv::Mat decodeImage(const std::string& bytes, const std::string& shown) {
  if (bytes.empty()) throw PaperError(shown + ": the file is empty");
  const FileKind kind = sniffKind(bytes);
  if (kind == FileKind::Unknown || kind == FileKind::Pdf)
    throw PaperError(shown + ": expected a PNG, JPEG or TIFF image");
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw PaperError(shown + ": the image is larger than 2 GB");
  checkedSizes(bytes, kind, shown);
  cv::Mat decoded;
  try {
    const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8U, const_cast<char*>(bytes.data()));
    decoded = cv::imdecode(raw, cv::IMREAD_GRAYSCALE);
  } catch (const cv::Exception&) {
    decoded.release();
  }
  if (decoded.empty()) throw PaperError(shown + ": the image is damaged or truncated");
  return toGrey(decoded);
}

}  // namespace veltrane::paper
