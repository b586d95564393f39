// The HTML report opened as a browser opens it: headless Chromium takes a
// screenshot (which must not be blank) and lays the page out (every chart's
// SVG must be there with a size). Skipped only where Chromium is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "command_runner.h"
#include "analysis/critical_r.h"
#include "report/exports.h"
#include "report/svg_charts.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using testing::TempFolder;

// Returns the first of the two Chromium command names that the shell's `command -v` can resolve.
// If neither resolves it returns an empty string, which the test treats as a reason to skip rather
// than fail.
std::string findChromium() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) return name;
  }
  return "";
}

// Only the command's output is kept and no exit status is checked, so Chromium is judged solely by
// the files and DOM it produces.
std::string capture(const std::string& command) { return testing::commandOutput(command); }

// RGB(A) pixels of an 8-bit, non-interlaced PNG (what Chromium writes).
struct Image {
  // channels is 3 for colour type 2 (RGB) and 4 for colour type 6 (RGBA); all fields stay 0 in the
  // empty Image returned for unsupported or corrupt input.
  unsigned width = 0, height = 0, channels = 0;
  std::vector<unsigned char> pixels;
};

// PNG stores chunk lengths and IHDR sizes big-endian; for example, bytes 00 00 03 E8 give 1000.
unsigned be32(const unsigned char* p) { return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3]; }

// Each chunk after the 8-byte signature is a 4-byte length, a 4-byte type, the data and a 4-byte
// CRC, hence the 12 added to the length. IHDR gives the size and format, every IDAT's data is
// concatenated in order, and other chunks and all CRCs are skipped.
Image decodePng(const std::string& file) {
  Image img;
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return img;
  std::string idat;
  unsigned colourType = 0, depth = 0, interlace = 0;
  // The loop needs room for a whole chunk header and CRC, so a truncated last chunk ends the walk
  // instead of being read.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
    const unsigned length = be32(p);
    const std::string type = file.substr(at + 4, 4);
    if (type == "IHDR") {
      img.width = be32(p + 8);
      img.height = be32(p + 12);
      depth = p[16];
      colourType = p[17];
      interlace = p[20];
    } else if (type == "IDAT") {
      idat += file.substr(at + 8, length);
    }
    at += 12 + length;
  }
  // Only 8-bit, non-interlaced RGB or RGBA is decoded; anything else returns an empty Image, so
  // the width assertion fails instead of pixels being misread.
  if (depth != 8 || interlace != 0 || (colourType != 2 && colourType != 6)) return {};
  img.channels = colourType == 6 ? 4 : 3;
  const std::size_t stride = img.width * img.channels;
  // Each decompressed scanline is one filter-type byte followed by stride bytes, so a 1000-pixel
  // RGBA row takes 4001 bytes.
  std::vector<unsigned char> raw((stride + 1) * img.height);
  uLongf size = raw.size();
  // zlib's uncompress must fit the whole image into raw; any zlib error returns an empty Image.
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK) return {};
  img.pixels.resize(stride * img.height);
  // Rows are unfiltered top to bottom. a is the same channel one pixel to the left, b the byte
  // above, and c the byte above-left, all already reconstructed and 0 outside the image. Filter 0
  // and unknown types add nothing.
  for (unsigned y = 0; y < img.height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const unsigned char* in = &raw[y * (stride + 1) + 1];
    unsigned char* out = &img.pixels[y * stride];
    const unsigned char* up = y ? &img.pixels[(y - 1) * stride] : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      const int a = x >= img.channels ? out[x - img.channels] : 0;
      const int b = up ? up[x] : 0;
      const int c = up && x >= img.channels ? up[x - img.channels] : 0;
      int value = in[x];
      switch (filter) {
        case 1: value += a; break;
        case 2: value += b; break;
        // The average filter adds the floor of (a+b)/2; for example, a=9 and b=4 add 6.
        case 3: value += (a + b) / 2; break;
        case 4: {
          // The Paeth predictor picks whichever of a, b and c is closest to a+b-c, preferring a,
          // then b, on ties. For example, a=10, b=20, c=15 give pa=5, pb=5, pc=0, so c is added.
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: break;
      }
      // The cast wraps the sum modulo 256, which is the byte arithmetic that PNG filters rely on.
      out[x] = static_cast<unsigned char>(value);
    }
  }
  return img;
}

// Builds a 12-student, 6-item analysis whose title and student names contain HTML tags, so the
// final script count shows whether they stayed text; the row "CDDA D" carries a blank answer.
ItemAnalysis reportAnalysis() {
  ItemAnalysisInput in;
  in.title = "206A <script>alert(1)</script>";
  in.optimize = "Reliability";
  in.itemCount = 6;
  in.scored = "111111";
  in.versionKeys = {"ABCDAB"};
  const char* rows[] = {"ABCDAB", "ABCDAA", "ABCDCC", "ABCACC", "ABBBCC", "ACDDCA", "BCCBDA", "CDDA D", "DDAACA",
                        "AABBCD", "ABCDAB", "BBCDAC"};
  int i = 0;
  for (const char* r : rows) in.addStudent("<b>S" + std::to_string(i++) + "</b>", 0, r);
  // The critical r values depend on the class size, so this call must come after every addStudent.
  in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
  in.stageMasks = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  in.dropTable = {{0, 0, 0.52, 0}, {1, 6, 0.58, 42}, {2, 3, 0.61, 58}, {3, 5, 0.66, 33},
                  {4, 4, 0.7, 50}, {5, 1, std::nullopt, 67}, {6, 2, std::nullopt, 58}};
  return analyseItems(in);
}

TEST(HtmlView, ChromiumShowsTheReportWithEveryChart) {
  const std::string chromium = findChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  const ItemAnalysis a = reportAnalysis();
  int traced = 0;  // flagged items with an option trace
  // Each flagged item with an option trace gets its own SVG chart, and the final count of sizes
  // depends on this number, so at least one such item must exist.
  for (const auto& it : a.items) traced += it.flags != 0 && hasOptionTrace(it);
  ASSERT_GT(traced, 0);
  TempFolder dir;
  ASSERT_TRUE(writeExports(a, kExportHtml, dir.path(), "OptRel").ok());
  const std::string html = dir.readText("OptRel.html");

  // A profile inside the temporary folder and disabled background networking and sync keep each
  // run independent of any installed browser state; the screenshot's width is checked against the
  // 1000-pixel window.
  const std::string flags = " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                            " --disable-background-networking --disable-component-update --disable-sync"
                            " --user-data-dir='" + (dir.path() / "profile").string() + "' --window-size=1000,1600 ";

  // The screenshot shows the page: many pixels that are not white, in several colours.
  const auto shot = dir.path() / "shot.png";
  capture(chromium + flags + "--screenshot='" + shot.string() + "' 'file://" + (dir.path() / "OptRel.html").string() +
          "' 2>/dev/null");
  const Image img = decodePng(TempFolder::readFile(shot));
  ASSERT_EQ(img.width, 1000u);
  ASSERT_GT(img.height, 0u);
  std::size_t inked = 0;
  std::set<unsigned> colours;
  // Only the first three bytes of each pixel are read, so alpha is ignored; the p + 2 bound keeps
  // the last read inside the buffer.
  for (std::size_t p = 0; p + 2 < img.pixels.size(); p += img.channels) {
    const unsigned rgb = (unsigned(img.pixels[p]) << 16) | (unsigned(img.pixels[p + 1]) << 8) | img.pixels[p + 2];
    if (rgb != 0xFFFFFF) ++inked;
    colours.insert(rgb);
  }
  // More than 2% of pixels must be non-white; for a 1000x1600 shot that is over 32000 pixels.
  EXPECT_GT(inked, img.pixels.size() / img.channels / 50) << "the screenshot is (nearly) blank";
  EXPECT_GT(colours.size(), 20u);

  // Layout: a copy of the report with a probe that writes each chart's laid-out size.
  const std::string probe =
      "<pre id=\"probe\"></pre><script>document.getElementById('probe').textContent = "
      "Array.from(document.querySelectorAll('svg')).map(function (s) { var r = s.getBoundingClientRect(); "
      "return 'svg ' + Math.round(r.width) + 'x' + Math.round(r.height); }).join('\\n') + "
      "'\\nscripts ' + document.querySelectorAll('script').length;</script>";
  std::string probed = html;
  // The probe goes before the last </body> so it runs after every chart SVG exists; this requires
  // the report to contain </body>.
  probed.insert(probed.rfind("</body>"), probe);
  dir.writeText("probe.html", probed);
  const std::string dom =
      capture(chromium + flags + "--dump-dom 'file://" + (dir.path() / "probe.html").string() + "' 2>/dev/null");
  std::vector<std::pair<int, int>> sizes;  // from the probe's "svg WxH" lines
  std::istringstream lines(dom);
  for (std::string line; std::getline(lines, line);) {
    int w = 0, h = 0;
    char x = 0;
    // Each size line is found by its "svg " text wherever it sits, because the first one shares
    // its line with the <pre> tag.
    const auto at = line.find("svg ");  // the first line follows the <pre> tag
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + 4));
    // A line counts only if it parses as integer, 'x', integer; for example, "svg 960x300" gives
    // (960, 300).
    if (fields >> w >> x >> h && x == 'x') sizes.emplace_back(w, h);
  }
  // Histogram, map, one trace per flagged item, the TABLE R1 curve.
  ASSERT_EQ(sizes.size(), 3u + static_cast<std::size_t>(traced)) << dom.substr(0, 2000);
  // Every chart must be laid out at least 200 by 150 pixels, so a collapsed or zero-size SVG
  // fails.
  for (const auto& [w, h] : sizes) {
    EXPECT_GE(w, 200);
    EXPECT_GE(h, 150);
  }
  // The student and title markup stayed text: only the probe's script exists.
  EXPECT_NE(dom.find("scripts 1"), std::string::npos);
}

}  // namespace
}  // namespace veltrane
