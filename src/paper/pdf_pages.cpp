#include "paper/pdf_pages.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <QImage>
#include <QPdfDocument>
#include <QString>

#include "paper/page_images.h"
#include "paper/scanned_pdf.h"

namespace veltrane::paper {

namespace {

// A page rasterised on the rendering thread, or why the file stops there.
struct Rendered {
  int number = 0;
  cv::Mat grey;
  std::string error;  // "" = a page, or the end when `end`
  bool end = false;
};

// At most `kAhead` pages wait between the threads, so memory stays at a few
// pages whatever the page count.
class PageQueue {
 public:
  static constexpr std::size_t kAhead = 2;

  // False when the reader has stopped: the renderer stops too.
  bool push(Rendered item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || items_.size() < kAhead; });
    if (stopped_) return false;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }
  Rendered pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty(); });
    Rendered item = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return item;
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Rendered> items_;
  bool stopped_ = false;
};

// One pass from the renderer's ARGB (premultiplied or not) to grey, over
// white paper where the page is transparent: no second full-size image.
void toGrey(const QImage& image, cv::Mat& grey) {
  const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
  grey.create(image.height(), image.width(), CV_8UC1);
  for (int y = 0; y < image.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    auto* dst = grey.ptr<std::uint8_t>(y);
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = src[x];
      const int a = qAlpha(p), white = 255 - a;
      int luma = qRed(p) * 77 + qGreen(p) * 150 + qBlue(p) * 29;  // 0..255 * 256
      if (!premultiplied && a != 255) luma = luma * a / 255;
      dst[x] = static_cast<std::uint8_t>((luma >> 8) + white);
    }
  }
}

// The message for a page Qt PDF cannot rasterise at `dpi`, or "".
std::string renderProblem(const QPdfDocument& doc, int i, const std::string& where, double dpi) {
  const QSizeF points = doc.pagePointSize(i);
  const double w = points.width() / 72.0 * dpi, h = points.height() / 72.0 * dpi;
  if (!(w >= 1 && h >= 1)) return where + ": the page has no size";
  if (w * h > static_cast<double>(kMaxPagePixels))
    return where + ": a page of " + std::to_string(static_cast<long long>(w)) + " x " +
           std::to_string(static_cast<long long>(h)) + " pixels at " + std::to_string(static_cast<int>(dpi)) +
           " dpi is larger than the 100 megapixels read";
  return "";
}

// Puts every page of `file` into `queue`, then the end (or the error that
// stops the file). A scanned page (one image over the page) is decoded
// directly; any other page, or every page of a file our object reader
// declines, is rasterised by Qt PDF, loaded only when first needed. Runs on
// its own thread: the document, Qt PDF's renderer and the page images never
// leave it.
void renderPages(const std::filesystem::path& file, const std::string& shown, double dpi, PdfPath path,
                 PageQueue& queue) {
  try {
    std::unique_ptr<ScannedPdf> direct;
    if (path == PdfPath::Fastest) {
      try {
        direct = std::make_unique<ScannedPdf>(pdfBytesInFile(file));
      } catch (const PdfDeclined&) {
        direct.reset();
      }
    }
    std::unique_ptr<QPdfDocument> doc;
    // Loads Qt PDF's document; "" when it is ready.
    auto loadDoc = [&]() -> std::string {
      if (doc) return "";
      doc = std::make_unique<QPdfDocument>();
      const auto error = doc->load(QString::fromStdString(file.string()));
      if (error == QPdfDocument::Error::IncorrectPassword) return shown + ": the PDF is protected by a password";
      if (error != QPdfDocument::Error::None || doc->status() != QPdfDocument::Status::Ready)
        return shown + ": the PDF is damaged or truncated";
      if (doc->pageCount() <= 0) return shown + ": the PDF has no pages";
      return "";
    };
    int count = 0;
    if (direct) {
      count = direct->pageCount();
    } else {
      if (const std::string problem = loadDoc(); !problem.empty()) {
        queue.push({0, {}, problem, true});
        return;
      }
      count = doc->pageCount();
    }
    for (int i = 0; i < count; ++i) {
      const std::string where = shown + ", page " + std::to_string(i + 1);
      Rendered page{i + 1, {}, {}, false};
      if (direct) page.grey = direct->pageImage(i, dpi);
      if (page.grey.empty()) {
        std::string problem = loadDoc();
        // Both readers must agree on the pages, or page numbers would mix.
        if (problem.empty() && doc->pageCount() != count)
          problem = where + ": the PDF is damaged (its pages cannot be counted)";
        if (problem.empty()) problem = renderProblem(*doc, i, where, dpi);
        if (!problem.empty()) {
          queue.push({0, {}, problem, true});
          return;
        }
        const QSizeF points = doc->pagePointSize(i);
        const QSize size(static_cast<int>(std::lround(points.width() / 72.0 * dpi)),
                         static_cast<int>(std::lround(points.height() / 72.0 * dpi)));
        const QImage image = doc->render(i, size);
        if (image.isNull()) {
          queue.push({0, {}, where + ": the page cannot be rendered", true});
          return;
        }
        if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
          toGrey(image, page.grey);
        else
          toGrey(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), page.grey);
      }
      if (!queue.push(std::move(page))) return;
    }
    queue.push({0, {}, "", true});
  } catch (const std::exception& e) {
    queue.push({0, {}, shown + ": the PDF cannot be read: " + e.what(), true});
  }
}

}  // namespace

void readPdfPages(const std::filesystem::path& file, const std::string& shown, double dpi,
                  const std::function<void(int, const cv::Mat&)>& page, PdfPath path) {
  // Page n + 1 is rendered while page n is read.
  PageQueue queue;
  std::thread renderer([&] { renderPages(file, shown, dpi, path, queue); });
  struct Join {
    PageQueue& queue;
    std::thread& thread;
    ~Join() {
      queue.stop();
      thread.join();
    }
  } join{queue, renderer};
  for (;;) {
    const Rendered r = queue.pop();
    if (!r.error.empty()) throw PaperError(r.error);
    if (r.end) return;
    page(r.number, r.grey);
  }
}

}  // namespace veltrane::paper
