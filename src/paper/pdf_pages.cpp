#include "paper/pdf_pages.h"

#include <QImage>
#include <QPainter>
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
    // Transparent areas are paper.
    if (image.hasAlphaChannel()) {
      QImage flat(image.size(), QImage::Format_RGB32);
      flat.fill(Qt::white);
      QPainter painter(&flat);
      painter.drawImage(0, 0, image);
      painter.end();
      image = flat;
    }
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       static_cast<std::size_t>(grey.bytesPerLine()));
    page(i + 1, view);
  }
}

}  // namespace veltrane::paper
