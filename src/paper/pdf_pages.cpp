#include "paper/pdf_pages.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <QImage>
#include <QPdfDocument>
#include <QString>

#include "paper/page_images.h"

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

// Renders every page of `file` into `queue`, then the end (or the error
// that stops the file). Runs on its own thread: the document, Qt PDF's
// renderer and the page images never leave it.
void renderPages(const std::filesystem::path& file, const std::string& shown, double dpi, PageQueue& queue) {
  try {
    QPdfDocument doc;
    const auto error = doc.load(QString::fromStdString(file.string()));
    std::string problem;
    if (error == QPdfDocument::Error::IncorrectPassword) problem = shown + ": the PDF is protected by a password";
    else if (error != QPdfDocument::Error::None || doc.status() != QPdfDocument::Status::Ready)
      problem = shown + ": the PDF is damaged or truncated";
    else if (doc.pageCount() <= 0) problem = shown + ": the PDF has no pages";
    if (!problem.empty()) {
      queue.push({0, {}, problem, true});
      return;
    }
    for (int i = 0; i < doc.pageCount(); ++i) {
      const std::string where = shown + ", page " + std::to_string(i + 1);
      const QSizeF points = doc.pagePointSize(i);
      const double w = points.width() / 72.0 * dpi, h = points.height() / 72.0 * dpi;
      if (!(w >= 1 && h >= 1)) {
        queue.push({0, {}, where + ": the page has no size", true});
        return;
      }
      if (w * h > static_cast<double>(kMaxPagePixels)) {
        queue.push({0, {},
                    where + ": a page of " + std::to_string(static_cast<long long>(w)) + " x " +
                        std::to_string(static_cast<long long>(h)) + " pixels at " + std::to_string(static_cast<int>(dpi)) +
                        " dpi is larger than the 100 megapixels read",
                    true});
        return;
      }
      const QImage image = doc.render(i, QSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))));
      if (image.isNull()) {
        queue.push({0, {}, where + ": the page cannot be rendered", true});
        return;
      }
      Rendered page{i + 1, {}, {}, false};
      if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        toGrey(image, page.grey);
      else
        toGrey(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), page.grey);
      if (!queue.push(std::move(page))) return;
    }
    queue.push({0, {}, "", true});
  } catch (const std::exception& e) {
    queue.push({0, {}, shown + ": the PDF cannot be read: " + e.what(), true});
  }
}

}  // namespace

void readPdfPages(const std::filesystem::path& file, const std::string& shown, double dpi,
                  const std::function<void(int, const cv::Mat&)>& page) {
  // Page n + 1 is rendered while page n is read.
  PageQueue queue;
  std::thread renderer([&] { renderPages(file, shown, dpi, queue); });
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
