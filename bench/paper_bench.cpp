// Reading scanned sheets: pages per second at 200 dpi from PNG files and
// from a scanned PDF (each page an embedded 200-dpi image, as a copier's
// scan-to-PDF writes it), and phone photos of 12 megapixels (JPEG, the page
// tilted on a table in uneven light), decoding and reading included.
// Target: 20 pages/s from PNG, 10 from PDF and 5 photos/s on the 2-core
// development machine.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "paper/in_order.h"
#include "paper/mark_reader.h"
#include "paper/page_images.h"
#include "paper/pdf_pages.h"
#include "paper/scanned_pdf.h"
#include "photo_fixture.h"
#include "sheet_fixture.h"

namespace {

using namespace veltrane::paper;
namespace fs = std::filesystem;

constexpr int kPdfPages = 4;
constexpr int kPhotos = 2;

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("paper_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A marked 40-question sheet at 200 dpi, as a PNG and a 4-page scanned PDF.
void makeScans() {
  SheetDesign design;
  const SheetLayout layout = buildLayout(design);
  cv::Mat page = renderPage(layout, 0, 200, "Benchmark");
  std::vector<testing::MarkSpec> marks;
  for (int q = 1; q <= design.questions; ++q) marks.push_back({"q" + std::to_string(q), std::string(1, static_cast<char>('A' + q % 5))});
  for (int d = 1; d <= 9; ++d) marks.push_back({"id" + std::to_string(d), std::to_string(d % 10)});
  testing::drawMarks(page, layout.pages[0], 200, marks);
  page = testing::addNoise(page, 6, 1);
  cv::imwrite((folder() / "page.png").string(), page);
  // 4000 x 3000 photos: the page rendered at 300 dpi, tilted two ways.
  cv::Mat marked = renderPage(layout, 0, 300, "Benchmark");
  testing::drawMarks(marked, layout.pages[0], 300, marks);
  for (int i = 0; i < kPhotos; ++i) {
    testing::PhotoSetup setup{i == 0 ? 18.0 : -12.0, i == 0 ? -10.0 : 16.0, i == 0 ? 3.0 : -5.0, {3000, 4000}, 0.8,
                            i == 0 ? testing::Background::Wood : testing::Background::DarkCloth, 0.45, 0.35, 85,
                            static_cast<unsigned>(i + 1)};
    cv::imwrite((folder() / ("photo" + std::to_string(i) + ".jpg")).string(), testing::phonePhoto(marked, setup),
                {cv::IMWRITE_JPEG_QUALITY, 85});
  }
  QPdfWriter pdf(QString::fromStdString((folder() / "scan.pdf").string()));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setResolution(200);
  QPainter painter(&pdf);
  const QImage image(page.data, page.cols, page.rows, static_cast<int>(page.step), QImage::Format_Grayscale8);
  for (int i = 0; i < kPdfPages; ++i) {
    if (i > 0) pdf.newPage();
    painter.drawImage(QPointF(0, 0), image);
  }
  painter.end();
  // Say which path the PDF figures measure.
  const ScannedPdf scanned(pdfBytesInFile(folder() / "scan.pdf"));
  const std::string why = scanned.declined(0, kScanDpi);
  std::fprintf(stderr, "scan.pdf: %s\n", why.empty() ? "pages decoded directly" : ("pages rasterised by Qt PDF: " + why).c_str());
}

void readOrFail(benchmark::State& state, const cv::Mat& grey) {
  const PageReading r = readPage(grey);
  if (!r.sheet) state.SkipWithError(r.problem.c_str());
  benchmark::DoNotOptimize(r.fields.size());
}

void BM_ScanPng200(benchmark::State& state) {
  for (auto _ : state) readImagePages(folder() / "page.png", "page.png", [&](int, const cv::Mat& g) { readOrFail(state, g); });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanPng200)->Unit(benchmark::kMillisecond);

// The two halves of BM_ScanPng200: the PNG decoded to grey, and the page read.
void BM_DecodePng200(benchmark::State& state) {
  for (auto _ : state) readImagePages(folder() / "page.png", "page.png", [&](int, const cv::Mat& g) { benchmark::DoNotOptimize(g.data); });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodePng200)->Unit(benchmark::kMillisecond);

void BM_ReadPage200(benchmark::State& state) {
  const cv::Mat grey = cv::imread((folder() / "page.png").string(), cv::IMREAD_GRAYSCALE);
  for (auto _ : state) readOrFail(state, grey);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadPage200)->Unit(benchmark::kMillisecond);

// A batch of image files as `veltrane scan` reads it: two files at a time,
// the readings taken in order. Pages (photos) per second of wall time.
void scanBatch(benchmark::State& state, const std::vector<std::string>& names) {
  const std::function<bool(std::size_t)> alone = [](std::size_t) { return false; };
  const std::function<int(std::size_t)> read = [&](std::size_t i) {
    int sheets = 0;
    readImagePages(folder() / names[i], names[i], [&](int, const cv::Mat& g) { sheets += readPage(g).sheet ? 1 : 0; });
    return sheets;
  };
  const std::function<void(std::size_t, int&)> take = [&](std::size_t i, int& sheets) {
    if (sheets != 1) state.SkipWithError(("not read: " + names[i]).c_str());
  };
  for (auto _ : state) inOrder(names.size(), 2, alone, read, take);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

void BM_ScanPngBatch(benchmark::State& state) { scanBatch(state, std::vector<std::string>(8, "page.png")); }
BENCHMARK(BM_ScanPngBatch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ScanPdf200(benchmark::State& state) {
  for (auto _ : state) readPdfPages(folder() / "scan.pdf", "scan.pdf", kScanDpi, [&](int, const cv::Mat& g) { readOrFail(state, g); });
  state.SetItemsProcessed(state.iterations() * kPdfPages);
}
// Pages are rendered on a second thread while the previous one is read: the
// CPU column is the whole process's, pages per second are of wall time.
BENCHMARK(BM_ScanPdf200)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ScanPhoto12MP(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 0; i < kPhotos; ++i) {
      const std::string name = "photo" + std::to_string(i) + ".jpg";
      readImagePages(folder() / name, name, [&](int, const cv::Mat& g) { readOrFail(state, g); });
    }
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
// OpenCV spreads its work over both cores: photos per second are of wall time.
BENCHMARK(BM_ScanPhoto12MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ScanPhotoBatch(benchmark::State& state) {
  std::vector<std::string> names;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < kPhotos; ++i) names.push_back("photo" + std::to_string(i) + ".jpg");
  scanBatch(state, names);
}
BENCHMARK(BM_ScanPhotoBatch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  makeScans();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(folder(), ec);
  return 0;
}
