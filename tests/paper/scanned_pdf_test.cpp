// Scanned PDFs read without the rasteriser: a page that is one image over the
// page is decoded directly and reads as Qt PDF's rendering of it reads;
// anything else is declined (and rasterised instead), and hostile structure
// neither hangs nor crashes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bilevel_fixture.h"
#include "paper/mark_reader.h"
#include "paper/scanned_pdf.h"
#include "sheet_fixture.h"
#include "temp_folder.h"

#ifdef VELTRANE_PAPER_PDF
#include <QGuiApplication>

#include "paper/pdf_pages.h"
#endif

namespace veltrane::paper {
namespace {

using namespace veltrane::paper::testing;

// PDFs built by hand: objects numbered from 1 in the order added, then a
// cross-reference table, or a cross-reference stream with every non-stream
// object packed into one object stream.
struct PdfBuilder {
  struct Object {
    std::string dict, data;  // data: a stream's bytes (dict then gets /Length)
    bool stream = false;
  };
  std::vector<Object> objects;

  int add(std::string dict) {
    objects.push_back({std::move(dict), "", false});
    return static_cast<int>(objects.size());
  }
  int addStream(std::string dict, std::string data) {
    objects.push_back({std::move(dict), std::move(data), true});
    return static_cast<int>(objects.size());
  }
  // Catalog and a page tree of `pages` (page dictionaries' numbers).
  int finish(const std::vector<int>& pages, int treeNumber) {
    std::string kids;
    for (int p : pages) kids += std::to_string(p) + " 0 R ";
    objects[static_cast<std::size_t>(treeNumber - 1)].dict =
        "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids + "] >>";
    return add("<< /Type /Catalog /Pages " + std::to_string(treeNumber) + " 0 R >>");
  }

  std::string build(int root, bool compressedXref = false) const {
    std::string out = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::pair<int, std::size_t>> entries;  // type 1 offset, or (2, index) via packed
    std::vector<int> packed;
    auto write = [&](int n, const Object& o) {
      entries.push_back({1, out.size()});
      out += std::to_string(n) + " 0 obj\n";
      if (o.stream)
        out += o.dict.substr(0, o.dict.size() - 2) + " /Length " + std::to_string(o.data.size()) + " >>\nstream\n" + o.data +
               "\nendstream";
      else
        out += o.dict;
      out += "\nendobj\n";
    };
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const int n = static_cast<int>(i + 1);
      if (compressedXref && !objects[i].stream) {
        packed.push_back(n);
        entries.push_back({2, packed.size() - 1});
      } else {
        write(n, objects[i]);
      }
    }
    if (!compressedXref) {
      const std::size_t xref = out.size();
      out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
      for (const auto& [type, offset] : entries) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
      }
      out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(root) +
             " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
      return out;
    }
    // The object stream, then the cross-reference stream (3-byte offsets).
    const int objStm = static_cast<int>(objects.size()) + 1, xrefNumber = objStm + 1;
    std::string header, body;
    for (int n : packed) {
      header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
      body += objects[static_cast<std::size_t>(n - 1)].dict + "\n";
    }
    write(objStm, {"<< /Type /ObjStm /N " + std::to_string(packed.size()) + " /First " + std::to_string(header.size()) +
                       " /Filter /FlateDecode >>",
                   deflate(header + body), true});
    const std::size_t xref = out.size();
    std::string rows = std::string("\x00\x00\x00\x00\x00", 5);
    rows[4] = '\xff';
    rows[0] = 0;
    auto row = [&](int type, std::size_t a, std::size_t b) {
      rows += static_cast<char>(type);
      for (int s = 16; s >= 0; s -= 8) rows += static_cast<char>((a >> s) & 0xFF);
      rows += static_cast<char>(b);
    };
    for (const auto& [type, v] : entries) {
      if (type == 1) row(1, v, 0);
      else row(2, static_cast<std::size_t>(objStm), v);
    }
    row(1, xref, 0);
    write(xrefNumber, {"<< /Type /XRef /Size " + std::to_string(xrefNumber + 1) + " /W [1 3 1] /Root " + std::to_string(root) +
                           " 0 R /Filter /FlateDecode >>",
                       deflate(rows), true});
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

  static std::string deflate(const std::string& in) {
    uLongf size = compressBound(in.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size());
    out.resize(size);
    return out;
  }
};

// A marked 12-question sheet at `dpi`, and what it says.
struct Marked {
  cv::Mat grey;
  std::string truth;  // one letter a question, ' ' blank
};
Marked markedSheet(double dpi, unsigned variant) {
  SheetDesign design;
  design.questions = 12;
  design.choices = 5;
  const SheetLayout layout = buildLayout(design);
  Marked m{renderPage(layout, 0, dpi, "Quiz"), ""};
  std::vector<MarkSpec> marks;
  for (int q = 1; q <= design.questions; ++q) {
    const char letter = (q + static_cast<int>(variant)) % 6 == 0 ? ' ' : static_cast<char>('A' + (q * 3 + static_cast<int>(variant)) % 5);
    m.truth += letter;
    if (letter != ' ') marks.push_back({"q" + std::to_string(q), std::string(1, letter)});
  }
  for (int d = 1; d <= 9; ++d) marks.push_back({"id" + std::to_string(d), std::to_string((d + static_cast<int>(variant)) % 10)});
  drawMarks(m.grey, layout.pages[0], dpi, marks);
  return m;
}

// The answers a page reads as ('?' uncertain, 'Z' several), or its problem.
std::string answers(const cv::Mat& grey) {
  const PageReading r = readPage(grey);
  if (!r.sheet) return "not a sheet: " + r.problem;
  std::string out;
  for (const FieldReading& f : r.fields) {
    if (f.field.rfind("q", 0) != 0) continue;
    switch (f.mark) {
      case Mark::Blank: out += ' '; break;
      case Mark::One: out += f.value; break;
      case Mark::Several: out += 'Z'; break;
      default: out += '?'; break;
    }
  }
  return out;
}

enum class Encoding { JpegGrey, JpegRgb, FlateGrey, FlatePredictedRgb };

// One page's image object: the sheet encoded as asked.
std::pair<std::string, std::string> imageObject(const cv::Mat& grey, Encoding e) {
  const std::string size = " /Width " + std::to_string(grey.cols) + " /Height " + std::to_string(grey.rows);
  std::vector<unsigned char> buf;
  switch (e) {
    case Encoding::JpegGrey:
      cv::imencode(".jpg", grey, buf, {cv::IMWRITE_JPEG_QUALITY, 85});
      return {"<< /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode >>",
              std::string(buf.begin(), buf.end())};
    case Encoding::JpegRgb: {
      cv::Mat bgr;
      cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
      cv::imencode(".jpg", bgr, buf, {cv::IMWRITE_JPEG_QUALITY, 85});
      return {"<< /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/DCTDecode] >>",
              std::string(buf.begin(), buf.end())};
    }
    case Encoding::FlateGrey:
      return {"<< /Type /XObject /Subtype /Image" + size + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode >>",
              PdfBuilder::deflate(std::string(grey.datastart, grey.dataend))};
    case Encoding::FlatePredictedRgb: {
      // PNG "Up" rows: each byte minus the one above.
      std::string rows;
      const std::size_t row = static_cast<std::size_t>(grey.cols) * 3;
      std::string prior(row, '\0');
      for (int y = 0; y < grey.rows; ++y) {
        std::string cur(row, '\0');
        for (int x = 0; x < grey.cols; ++x)
          for (int c = 0; c < 3; ++c) cur[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)] = static_cast<char>(grey.at<std::uint8_t>(y, x));
        rows += '\x02';
        for (std::size_t i = 0; i < row; ++i) rows += static_cast<char>(cur[i] - prior[i]);
        prior = cur;
      }
      return {"<< /Type /XObject /Subtype /Image" + size +
                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns " +
                  std::to_string(grey.cols) + " >> >>",
              PdfBuilder::deflate(rows)};
    }
  }
  return {};
}

const std::string kDrawOverPage = "q 595.28 0 0 841.89 0 0 cm /Im0 Do Q";

struct PageSpec {
  PageSpec(cv::Mat g, Encoding e = Encoding::JpegGrey, std::string d = kDrawOverPage, std::string x = "", std::string r = "")
      : grey(std::move(g)), encoding(e), drawing(std::move(d)), extra(std::move(x)), resources(std::move(r)) {}
  cv::Mat grey;
  Encoding encoding;
  std::string drawing;
  std::string extra;      // more keys of the page dictionary
  std::string resources;  // more keys of its resources
};

// How a Qt-written scan draws its page: a graphics state, a colour space and
// the image mirrored inside a mirrored page transformation.
const std::string kQtDrawing =
    "/GSa gs /CSp cs /CSp CS\n0.36 0 0 -0.36 0 842 cm\nq q\nQ\nQ q\nq\nq\n/GSa gs\n1 0 0 1 0 0 cm\n"
    "1654 0 0 -2339 0 2339 cm /Im0  Do\nQ\nQ Q\n";
const std::string kQtState = " /ExtGState << /GSa << /Type /ExtGState /SA true /SM 0.02 /ca 1.0 /CA 1.0 /AIS false /SMask /None >> >>";

std::string scanPdf(const std::vector<PageSpec>& specs, bool compressedXref = false) {
  PdfBuilder b;
  const int tree = b.add("");
  std::vector<int> pages;
  for (const PageSpec& s : specs) {
    const auto [dict, data] = imageObject(s.grey, s.encoding);
    const int image = b.addStream(dict, data);
    const int content = b.addStream("<< >>", s.drawing);
    pages.push_back(b.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 595.28 841.89] /Contents " +
                          std::to_string(content) + " 0 R /Resources << /XObject << /Im0 " + std::to_string(image) +
                          " 0 R >>" + s.resources + " >>" + s.extra + " >>"));
  }
  return b.build(b.finish(pages, tree), compressedXref);
}

// Every encoding and both kinds of cross-reference decode directly and read
// as the truth; a 400-dpi scan is decoded at a quarter of its pixels, and an
// image stored upside down and drawn mirrored comes out upright.
TEST(ScannedPdf, ScannedPagesDecodeDirectlyAndReadTheTruth) {
  const Marked at150 = markedSheet(150, 0), at400 = markedSheet(400, 1);
  cv::Mat flipped;
  cv::flip(at150.grey, flipped, 0);
  struct Case {
    const char* name;
    std::vector<PageSpec> pages;
    bool compressedXref;
    std::vector<std::string> truth;
  };
  const std::vector<Case> cases = {
      {"jpeg grey, xref table", {{at150.grey, Encoding::JpegGrey}, {at400.grey, Encoding::JpegGrey}}, false, {at150.truth, at400.truth}},
      {"jpeg rgb, object streams", {{at150.grey, Encoding::JpegRgb}}, true, {at150.truth}},
      {"flate grey", {{at150.grey, Encoding::FlateGrey}}, true, {at150.truth}},
      {"flate rgb with predictor", {{at150.grey, Encoding::FlatePredictedRgb}}, false, {at150.truth}},
      {"mirrored drawing", {{flipped, Encoding::JpegGrey, "q 595.28 0 0 -841.89 0 841.89 cm /Im0 Do Q"}}, false, {at150.truth}},
      {"drawn as Qt writes it", {{at150.grey, Encoding::JpegRgb, kQtDrawing, "", kQtState}}, false, {at150.truth}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScannedPdf pdf(pdfBytesInMemory(scanPdf(c.pages, c.compressedXref)));
    ASSERT_EQ(pdf.pageCount(), static_cast<int>(c.pages.size()));
    for (int i = 0; i < pdf.pageCount(); ++i) {
      EXPECT_EQ(pdf.declined(i, 200), "");
      const cv::Mat page = pdf.pageImage(i, 200);
      ASSERT_EQ(page.type(), CV_8UC1);
      EXPECT_EQ(page.size(), cv::Size(1654, 2339));  // A4 at 200 dpi, as the rasteriser sizes it
      EXPECT_EQ(answers(page), c.truth[static_cast<std::size_t>(i)]);
    }
  }
}

// What the direct path must leave to the rasteriser, page by page.
TEST(ScannedPdf, PagesThatAreNotOneImageOverThePageAreDeclined) {
  const cv::Mat grey = markedSheet(100, 0).grey;
  const std::string draw = kDrawOverPage;
  struct Case {
    const char* name;
    PageSpec page;
    const char* why;  // a part of the reason given
  };
  const std::vector<Case> cases = {
      {"rotated page", {grey, Encoding::JpegGrey, draw, " /Rotate 90"}, "rotated"},
      {"vector drawing beside the image", {grey, Encoding::JpegGrey, draw + " 0 0 m 100 100 l S"}, "draws with m"},
      {"image drawn twice", {grey, Encoding::JpegGrey, draw + " " + draw}, "more than one image"},
      {"image on part of the page", {grey, Encoding::JpegGrey, "q 300 0 0 400 0 0 cm /Im0 Do Q"}, "does not cover"},
      {"image turned", {grey, Encoding::JpegGrey, "q 0 841.89 -595.28 0 595.28 0 cm /Im0 Do Q"}, "turned"},
      {"cropped page", {grey, Encoding::JpegGrey, draw, " /CropBox [0 0 300 300]"}, "cropped"},
      {"annotated page", {grey, Encoding::JpegGrey, draw, " /Annots [<< /Subtype /Text >>]"}, "annotations"},
      {"no image at all", {grey, Encoding::JpegGrey, "q Q"}, "without an image"},
      {"half-transparent image", {grey, Encoding::JpegGrey, kQtDrawing, "", " /ExtGState << /GSa << /ca 0.5 >> >>"}, "/ca"},
      {"soft mask in the graphics state",
       {grey, Encoding::JpegGrey, kQtDrawing, "", " /ExtGState << /GSa << /SMask << /S /Luminosity >> >> >>"},
       "/SMask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScannedPdf pdf(pdfBytesInMemory(scanPdf({c.page})));
    EXPECT_NE(pdf.declined(0, 200).find(c.why), std::string::npos) << pdf.declined(0, 200);
    EXPECT_TRUE(pdf.pageImage(0, 200).empty());
  }
  // Image dictionaries the decoder does not follow.
  const auto [dict, data] = imageObject(grey, Encoding::JpegGrey);
  const std::vector<std::pair<std::string, std::string>> images = {
      {"/Decode [1 0]", "/Decode"},
      {"/ImageMask true", "/ImageMask"},
      {"/SMask 1 0 R", "/SMask"},
      {"/ColorSpace /DeviceCMYK", "colour space"},
      {"/BitsPerComponent 1", "8 bits"},
      {"/Filter [/FlateDecode /DCTDecode]", "filter"},
      {"/Width 99", "does not match"},
  };
  for (const auto& [key, why] : images) {
    SCOPED_TRACE(key);
    PdfBuilder b;
    const int tree = b.add("");
    std::string changed = dict.substr(0, dict.size() - 2) + key + " >>";  // the later key wins
    const int image = b.addStream(changed, data);
    const int content = b.addStream("<< >>", draw);
    const int page = b.add("<< /Type /Page /MediaBox [0 0 595.28 841.89] /Contents " + std::to_string(content) +
                           " 0 R /Resources << /XObject << /Im0 " + std::to_string(image) + " 0 R >> >> >>");
    const ScannedPdf pdf(pdfBytesInMemory(b.build(b.finish({page}, tree))));
    EXPECT_NE(pdf.declined(0, 200).find(why), std::string::npos) << pdf.declined(0, 200);
  }
}

// Damaged or hostile structure: declined as a whole, quickly.
TEST(ScannedPdf, DamagedStructureIsDeclinedWithoutHanging) {
  const std::string good = scanPdf({{markedSheet(100, 0).grey}});
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.rfind(from);
    return at == std::string::npos ? std::string() : s.replace(at, from.size(), to);
  };
  const std::size_t xrefAt = good.rfind("startxref\n") + 10;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"no startxref", replaced("startxref", "startxrex")},
      {"startxref beyond the file", good.substr(0, xrefAt) + "99999999\n%%EOF\n"},
      {"startxref into the middle of an image", good.substr(0, xrefAt) + "2000\n%%EOF\n"},
      {"page tree that contains itself", replaced("/Kids [", "/Kids [1 0 R ")},
      {"catalog missing", replaced("/Root", "/Rooo")},
      {"encrypted", replaced("/Root", "/Encrypt << >> /Root")},
      {"cut in the middle", good.substr(0, good.size() / 2)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    if (std::string(name) != "empty") {
      ASSERT_FALSE(bytes.empty());
    }
    EXPECT_THROW(ScannedPdf(pdfBytesInMemory(bytes)), PdfDeclined);
  }
  // A stream whose length runs past its data: the page, not the file.
  const std::string longer = replaced("/Length 36", "/Length 50");
  ASSERT_FALSE(longer.empty());
  const ScannedPdf pdf(pdfBytesInMemory(longer));
  EXPECT_NE(pdf.declined(0, 200).find("length"), std::string::npos) << pdf.declined(0, 200);
}

#ifdef VELTRANE_PAPER_PDF

void startQt() {
  static int argc = 1;
  static char name[] = "scanned_pdf_test";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(argc, argv);
}

std::vector<std::string> readAll(const std::filesystem::path& file, PdfPath path) {
  std::vector<std::string> read;
  readPdfPages(file, "scan.pdf", kScanDpi, [&](int n, const cv::Mat& grey) {
    EXPECT_EQ(n, static_cast<int>(read.size()) + 1);
    read.push_back(answers(grey));
  }, path);
  return read;
}

// The same file read directly and through Qt PDF gives the same readings; a
// file mixing scanned pages with one the direct path declines reads every
// page in order.
TEST(ScannedPdf, DirectAndRasterisedReadingsAgree) {
  startQt();
  veltrane::testing::TempFolder dir;
  const Marked a = markedSheet(150, 2), b = markedSheet(150, 3);
  cv::Mat upsideDown;
  cv::rotate(b.grey, upsideDown, cv::ROTATE_180);
  const auto file = dir.path() / "scan.pdf";
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << scanPdf({{a.grey, Encoding::JpegGrey}, {upsideDown, Encoding::FlateGrey, kDrawOverPage, " /Rotate 180"},
                      {b.grey, Encoding::JpegRgb}},
                     compressed);
    }
    const std::vector<std::string> truth = {a.truth, b.truth, b.truth};
    EXPECT_EQ(readAll(file, PdfPath::Fastest), truth);
    EXPECT_EQ(readAll(file, PdfPath::RasteriseOnly), truth);
  }
}

// A copier's black-and-white scan-to-PDF: the page one group 4 (CCITT)
// image of a dithered sheet. It reads as the truth.
TEST(ScannedPdf, GroupFourPagesReadTheTruth) {
  startQt();
  veltrane::testing::TempFolder dir;
  const Marked a = markedSheet(200, 5);
  const cv::Mat bw = dither(addNoise(a.grey, 8, 5));
  const std::string code = groupFourCode(bw, dir.path() / "page.tif");
  ASSERT_FALSE(code.empty());
  PdfBuilder b;
  const int tree = b.add("");
  const std::string w = std::to_string(bw.cols), h = std::to_string(bw.rows);
  const int image = b.addStream("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 "
                                    "/Columns " + w + " /Rows " + h + " >> >>",
                                code);
  const int content = b.addStream("<< >>", kDrawOverPage);
  const int page = b.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 595.28 841.89] /Contents " +
                         std::to_string(content) + " 0 R /Resources << /XObject << /Im0 " + std::to_string(image) + " 0 R >> >> >>");
  const auto file = dir.path() / "scan.pdf";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << b.build(b.finish({page}, tree));
  }
  EXPECT_EQ(readAll(file, PdfPath::Fastest), std::vector<std::string>{a.truth});
}

// A file the object reader declines as a whole goes to Qt PDF, which reads
// what it can; a truncated file is refused naming the file.
TEST(ScannedPdf, DamagedFilesFallBackOrFailNamingTheFile) {
  startQt();
  veltrane::testing::TempFolder dir;
  const Marked a = markedSheet(150, 4);
  std::string good = scanPdf({{a.grey}, {a.grey}});
  const auto file = dir.path() / "scan.pdf";
  auto write = [&](const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  };
  // startxref pointing at nothing: Qt PDF rebuilds the cross-reference.
  write(good.substr(0, good.rfind("startxref\n") + 10) + "12\n%%EOF\n");
  EXPECT_EQ(readAll(file, PdfPath::Fastest), (std::vector<std::string>{a.truth, a.truth}));
  // Cut inside the second page's image: refused, the file named.
  write(good.substr(0, good.size() * 3 / 4));
  try {
    readAll(file, PdfPath::Fastest);
    ADD_FAILURE() << "a truncated PDF was read";
  } catch (const PaperError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("scan.pdf", 0), 0u) << e.what();
  }
}

#endif

}  // namespace
}  // namespace veltrane::paper
