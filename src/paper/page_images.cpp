#include "paper/page_images.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <set>
#include <vector>

#include <libheif/heif.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "paper/png_grey.h"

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
  } else if (kind == FileKind::Webp) {
    // The first chunk gives the size: lossy (VP8), lossless (VP8L) or the
    // extended header (VP8X) of a file with metadata.
    if (b.size() < 30) return {};
    const std::string chunk = b.substr(12, 4);
    if (chunk == "VP8 " && b.compare(23, 3, "\x9d\x01\x2a") == 0) sizes.push_back({le(b, 26, 2) & 0x3fffu, le(b, 28, 2) & 0x3fffu});
    else if (chunk == "VP8L" && static_cast<unsigned char>(b[20]) == 0x2f)
      sizes.push_back({(le(b, 21, 4) & 0x3fffu) + 1, ((le(b, 21, 4) >> 14) & 0x3fffu) + 1});
    else if (chunk == "VP8X") sizes.push_back({le(b, 24, 3) + 1ull, le(b, 27, 3) + 1ull});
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

// The orientation (1-8, 1 = upright) in EXIF data (a TIFF structure,
// perhaps after "Exif\0\0"); 1 when it gives none.
int exifOrientation(std::string_view exif) {
  if (exif.substr(0, 6) == std::string_view("Exif\0\0", 6)) exif.remove_prefix(6);
  if (exif.size() < 8 || (exif.substr(0, 2) != "II" && exif.substr(0, 2) != "MM")) return 1;
  const std::string b(exif);
  const bool little = b[0] == 'I';
  auto get = [&](std::size_t at, int bytes) { return little ? le(b, at, bytes) : be(b, at, bytes); };
  const std::uint64_t ifd = get(4, 4);
  if (ifd + 2 > b.size()) return 1;
  const std::uint32_t entries = get(ifd, 2);
  for (std::uint32_t e = 0; e < entries && ifd + 2 + (e + 1) * 12ull <= b.size(); ++e) {
    const std::size_t at = ifd + 2 + e * 12ull;
    if (get(at, 2) == 0x0112 && get(at + 2, 2) == 3) {
      const std::uint32_t v = get(at + 8, 2);
      return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
  }
  return 1;
}

// A WebP's EXIF chunk, if any (after the image data in a VP8X file).
std::string_view webpExif(const std::string& b) {
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint64_t length = le(b, at + 4, 4);
    if (at + 8 + length > b.size()) break;
    if (b.compare(at, 4, "EXIF") == 0) return std::string_view(b).substr(at + 8, static_cast<std::size_t>(length));
    at += 8 + static_cast<std::size_t>(length) + (length & 1);
  }
  return {};
}

// `m` turned upright as EXIF orientation `o` asks.
cv::Mat upright(const cv::Mat& m, int o) {
  if (o <= 1 || o > 8) return m;
  cv::Mat out = m;
  if (o >= 5) cv::transpose(m, out);
  if (o == 2 || o == 6) cv::flip(out, out, 1);
  else if (o == 3 || o == 7) cv::flip(out, out, -1);
  else if (o == 4 || o == 8) cv::flip(out, out, 0);
  return out;
}

// A HEIF's primary image (its rotation and mirroring applied) as grey,
// its size checked before decoding.
cv::Mat decodeHeif(const std::string& bytes, const std::string& shown) {
  const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
  if (!context) throw std::bad_alloc();
  heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
  heif_image_handle* handleRaw = nullptr;
  if (error.code == heif_error_Ok) error = heif_context_get_primary_image_handle(context.get(), &handleRaw);
  const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(handleRaw, heif_image_handle_release);
  if (error.code != heif_error_Ok || !handle) throw PaperError(shown + ": the image is damaged or truncated");
  const auto width = static_cast<std::uint64_t>(std::max(0, heif_image_handle_get_width(handle.get())));
  const auto height = static_cast<std::uint64_t>(std::max(0, heif_image_handle_get_height(handle.get())));
  if (width == 0 || height == 0) throw PaperError(shown + ": the image is damaged (no size)");
  if (width * height > kMaxPagePixels)
    throw PaperError(shown + ": a page of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels is larger than the 100 megapixels read");
  heif_image* imageRaw = nullptr;
  error = heif_decode_image(handle.get(), &imageRaw, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(imageRaw, heif_image_release);
  int stride = 0;
  const std::uint8_t* pixels =
      image ? heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride) : nullptr;
  const int w = image ? heif_image_get_width(image.get(), heif_channel_interleaved) : 0;
  const int h = image ? heif_image_get_height(image.get(), heif_channel_interleaved) : 0;
  if (error.code != heif_error_Ok || !pixels || w <= 0 || h <= 0) throw PaperError(shown + ": the image is damaged or truncated");
  cv::Mat grey;
  cv::cvtColor(cv::Mat(h, w, CV_8UC3, const_cast<std::uint8_t*>(pixels), static_cast<std::size_t>(stride)), grey,
               cv::COLOR_RGB2GRAY);
  return grey;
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
  if (h.size() >= 12 && h.compare(0, 4, "RIFF") == 0 && h.compare(8, 4, "WEBP") == 0) return FileKind::Webp;
  // HEIF: an ISO box "ftyp" whose major brand is a still image of HEVC
  // (iPhone), AV1 (AVIF) or the general image brand.
  if (h.size() >= 12 && h.compare(4, 4, "ftyp") == 0) {
    const std::string brand = h.substr(8, 4);
    for (const char* b : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"})
      if (brand == b) return FileKind::Heif;
  }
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
  std::streamoff length = 1 << 20, size = -1;
  if (in.seekg(0, std::ios::end)) {
    size = in.tellg();
    if (size >= 0) length = std::min(size, length);
  }
  in.clear();
  in.seekg(0, std::ios::beg);
  std::string head(static_cast<std::size_t>(length), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.empty()) throw PaperError(shown + ": the file is empty");
  const FileKind kind = sniffKind(head);
  if (kind == FileKind::Unknown || kind == FileKind::Pdf)
    throw PaperError(shown + ": expected a PNG, JPEG, TIFF, WebP or HEIC image");
  // A WebP's EXIF follows its pixels, and a HEIF or a grey PNG is decoded
  // from memory.
  if (kind != FileKind::Jpeg) {
    if (size > static_cast<std::streamoff>(head.size())) {  // the rest in one read
      const std::size_t had = head.size();
      head.resize(static_cast<std::size_t>(size));
      in.read(head.data() + had, static_cast<std::streamsize>(head.size() - had));
      head.resize(had + static_cast<std::size_t>(in.gcount()));
    }
    head.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());  // a pipe, or a file grown meanwhile
  }
  if (kind == FileKind::Webp || kind == FileKind::Heif) {
    page(1, decodeImage(head, shown));
    return;
  }
  const std::vector<Size> sizes = checkedSizes(head, kind, shown);
  if (kind == FileKind::Png) {
    if (const cv::Mat grey = decodeGreyPng(head); !grey.empty()) {
      page(1, grey);
      return;
    }
  }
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
    throw PaperError(shown + ": expected a PNG, JPEG, TIFF, WebP or HEIC image");
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw PaperError(shown + ": the image is larger than 2 GB");
  if (kind == FileKind::Heif) return decodeHeif(bytes, shown);
  checkedSizes(bytes, kind, shown);
  if (kind == FileKind::Png) {
    if (cv::Mat grey = decodeGreyPng(bytes); !grey.empty()) return grey;
  }
  cv::Mat decoded;
  try {
    const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8U, const_cast<char*>(bytes.data()));
    decoded = cv::imdecode(raw, cv::IMREAD_GRAYSCALE);
  } catch (const cv::Exception&) {
    decoded.release();
  }
  if (decoded.empty()) throw PaperError(shown + ": the image is damaged or truncated");
  // The image library turns a JPEG upright itself; a WebP's EXIF it ignores.
  if (kind == FileKind::Webp) return upright(toGrey(decoded), exifOrientation(webpExif(bytes)));
  return toGrey(decoded);
}

}  // namespace veltrane::paper
