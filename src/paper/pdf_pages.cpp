#include "paper/pdf_pages.h"

#include <QImage>
#include <QPdfDocument>
#include <QString>

#include "paper/page_images.h"

namespace veltrane::paper {

void readPdfPages(const std::filesystem::path& file, const std::string& shown, double dpi,
                  const std::function<void(int, const cv::Mat&)>& page) {
  QPdfDocument doc;
  const auto error = doc.load(QString::fromStdString(file.string()));
  if (error == QPdfDocument::Error::IncorrectPassword) throw PaperError(shown + ": the PDF is protected by a password");
  if (error != QPdfDocument::Error::None || doc.status() != QPdfDocument::Status::Ready)
    throw PaperError(shown + ": the PDF is damaged or truncated");
  if (doc.pageCount() <= 0) throw PaperError(shown + ": the PDF has no pages");
  cv::Mat grey;  // reused from page to page
  for (int i = 0; i < doc.pageCount(); ++i) {
    const std::string where = shown + ", page " + std::to_string(i + 1);
    const QSizeF points = doc.pagePointSize(i);
    const double w = points.width() / 72.0 * dpi, h = points.height() / 72.0 * dpi;
    if (!(w >= 1 && h >= 1)) throw PaperError(where + ": the page has no size");
    if (w * h > static_cast<double>(kMaxPagePixels))
      throw PaperError(where + ": a page of " + std::to_string(static_cast<long long>(w)) + " x " +
                       std::to_string(static_cast<long long>(h)) + " pixels at " + std::to_string(static_cast<int>(dpi)) +
                       " dpi is larger than the 100 megapixels read");
    QImage image = doc.render(i, QSize(static_cast<int>(w + 0.5), static_cast<int>(h + 0.5)));
    if (image.isNull()) throw PaperError(where + ": the page cannot be rendered");
    // One pass from the renderer's premultiplied ARGB to grey, over white
    // paper where the page is transparent: no second full-size image.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
      image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    grey.create(image.height(), image.width(), CV_8UC1);
    for (int y = 0; y < image.height(); ++y) {
      const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      auto* dst = grey.ptr<std::uint8_t>(y);
      for (int x = 0; x < image.width(); ++x) {
        const int white = 255 - qAlpha(src[x]);
        dst[x] = static_cast<std::uint8_t>(((qRed(src[x]) + white) * 77 + (qGreen(src[x]) + white) * 150 +
                                            (qBlue(src[x]) + white) * 29) >> 8);
      }
    }
    page(i + 1, grey);
  }
}

}  // namespace veltrane::paper
