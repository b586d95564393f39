#include "paper/pdf_booklet.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

namespace veltrane::paper {
namespace {

constexpr int kDpi = 300;
constexpr double kMargin = 18;      // mm, every side
constexpr double kHeaderHeight = 16;  // mm kept for the running head
constexpr double kGap = 4;          // mm between questions

double dots(double mm) { return mm * kDpi / 25.4; }

QString html(const std::string& s) { return QString::fromStdString(s); }

QString escaped(const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); }

// One block of the flow: a heading, the instructions or a question, laid
// out at the text width.
struct Block {
  std::unique_ptr<QTextDocument> doc;
  double height = 0;  // dots
  bool heading = false;
  int page = 0;       // the first page it is drawn on
  int pages = 1;      // more than one only for a block taller than a page
  double y = 0;       // top on its first page, dots
};

std::unique_ptr<QTextDocument> document(QPaintDevice& metrics, const QString& body, double width,
                                        const std::map<std::string, std::string>& images) {
  auto doc = std::make_unique<QTextDocument>();
  doc->documentLayout()->setPaintDevice(&metrics);
  QFont font("DejaVu Serif");
  font.setPointSizeF(11);
  doc->setDefaultFont(font);
  doc->setDocumentMargin(0);
  for (const auto& [name, bytes] : images) {
    QImage image;
    if (image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
      doc->addResource(QTextDocument::ImageResource, QUrl(QString::fromStdString(name)), image);
    }
  }
  doc->setHtml(body);
  doc->setTextWidth(width);
  return doc;
}

QString questionHtml(int number, const BookletQuestion& q) {
  QString options;
  for (std::size_t i = 0; i < q.optionsHtml.size(); ++i) {
    options += QString("<tr><td width=\"28\"><b>%1.</b></td><td>%2</td></tr>")
                   .arg(QChar('A' + static_cast<int>(i)))
                   .arg(html(q.optionsHtml[i]));
  }
  return QString(
             "<table cellspacing=\"0\" cellpadding=\"1\"><tr><td width=\"34\"><b>%1.</b></td><td>%2"
             "<table cellspacing=\"0\" cellpadding=\"1\">%3</table></td></tr></table>")
      .arg(number)
      .arg(html(q.stemHtml))
      .arg(options);
}

// The booklet laid out on pages, in dots of kDpi; `metrics` is the device
// whose font metrics place the text (the PDF writer, so that a preview
// breaks pages exactly where the PDF does).
class Layout {
public:
  Layout(const Booklet& booklet, QPaintDevice& metrics) : booklet_(booklet) {
    pageW_ = booklet.paper == Paper::A4 ? 210.0 : 215.9;
    pageH_ = booklet.paper == Paper::A4 ? 297.0 : 279.4;
    width_ = dots(pageW_ - 2 * kMargin);
    const double bodyTop = dots(kMargin + kHeaderHeight);
    bodyHeight_ = dots(pageH_ - 2 * kMargin - kHeaderHeight - 6);  // 6 mm for the page line

    auto add = [&](const QString& body, const std::map<std::string, std::string>& images, bool heading) {
      Block b;
      b.doc = document(metrics, body, width_, images);
      b.height = b.doc->size().height();
      b.heading = heading;
      blocks_.push_back(std::move(b));
    };
    if (!booklet.instructions.empty()) {
      QString text;
      std::size_t start = 0;
      while (start <= booklet.instructions.size()) {
        std::size_t end = booklet.instructions.find('\n', start);
        if (end == std::string::npos) end = booklet.instructions.size();
        text += "<p>" + escaped(booklet.instructions.substr(start, end - start)) + "</p>";
        start = end + 1;
      }
      add("<div><i>" + text + "</i></div>", {}, false);
    }
    int number = 0;
    for (const BookletSection& section : booklet.sections) {
      if (!section.heading.empty()) add("<h3>" + escaped(section.heading) + "</h3>", {}, true);
      for (const BookletQuestion& q : section.questions) add(questionHtml(++number, q), q.images, false);
    }

    // Pages: a block that does not fit in what is left starts a new page; a
    // heading never stays alone at the foot of a page; a block taller than a
    // page starts on a page of its own and runs on over the next.
    int page = 1;
    double used = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      Block& b = blocks_[i];
      double needed = b.height;
      if (b.heading && i + 1 < blocks_.size()) needed += dots(kGap) + blocks_[i + 1].height;
      if (used > 0 && used + std::min(needed, bodyHeight_) > bodyHeight_) {
        ++page;
        used = 0;
      }
      b.page = page;
      b.y = bodyTop + used;
      if (b.height > bodyHeight_) {
        b.pages = static_cast<int>(std::ceil(b.height / bodyHeight_));
        page += b.pages - 1;
        used = b.height - (b.pages - 1) * bodyHeight_ + dots(kGap);
      } else {
        used += b.height + dots(kGap);
      }
    }
    pages_ = page;
  }

  int pages() const { return pages_; }
  QSizeF pageMm() const { return {pageW_, pageH_}; }

  // Page `page` (1-based): its running head and foot, then what falls on it.
  void paint(QPainter& p, int page) const {
    QFont head("DejaVu Sans");
    head.setPointSizeF(10);
    p.setFont(head);
    p.setPen(Qt::black);
    const QRectF top(dots(kMargin), dots(kMargin), width_, dots(kHeaderHeight - 4));
    p.drawText(top, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(booklet_.title));
    QFont bold = head;
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(top, Qt::AlignRight | Qt::AlignTop, QString("Version %1").arg(QChar(booklet_.version)));
    p.setPen(QPen(Qt::black, dots(0.2)));
    p.drawLine(QPointF(dots(kMargin), dots(kMargin + kHeaderHeight - 5)),
               QPointF(dots(pageW_ - kMargin), dots(kMargin + kHeaderHeight - 5)));
    p.setFont(head);
    const QRectF foot(dots(kMargin), dots(pageH_ - kMargin - 5), width_, dots(5));
    p.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom,
               QString("Version %1 - page %2 of %3").arg(QChar(booklet_.version)).arg(page).arg(pages_));
    const double bodyTop = dots(kMargin + kHeaderHeight);
    for (const Block& b : blocks_) {
      const int k = page - b.page;  // which part of the block falls on this page
      if (k < 0 || k >= b.pages) continue;
      const double topY = k == 0 ? b.y : bodyTop;
      const double offset = k * bodyHeight_;
      p.save();
      p.translate(dots(kMargin), topY - offset);
      b.doc->drawContents(&p, QRectF(0, offset, width_, b.pages > 1 ? bodyHeight_ : b.height));
      p.restore();
    }
  }

private:
  const Booklet& booklet_;
  std::vector<Block> blocks_;
  double pageW_ = 0, pageH_ = 0, width_ = 0, bodyHeight_ = 0;
  int pages_ = 1;
};

void setUp(QPdfWriter& writer, const Booklet& booklet) {
  const double pageW = booklet.paper == Paper::A4 ? 210.0 : 215.9;
  const double pageH = booklet.paper == Paper::A4 ? 297.0 : 279.4;
  writer.setPageSize(QPageSize(QSizeF(pageW, pageH), QPageSize::Millimeter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(kDpi);
  writer.setTitle(QString::fromStdString(booklet.title) + " - version " + QChar(booklet.version));
  writer.setCreator("Veltrane");
}

}  // namespace

BookletResult writeBookletPdf(const Booklet& booklet, const std::filesystem::path& target) {
  BookletResult result;
  const std::filesystem::path working = target.parent_path() / ("~" + target.filename().string() + ".tmp");
  {
    QPdfWriter writer(QString::fromStdString(working.string()));
    setUp(writer, booklet);
    const Layout layout(booklet, writer);
    result.pages = layout.pages();
    QPainter p;
    if (!p.begin(&writer)) {
      result.problem = "cannot be written";
    } else {
      for (int page = 1; page <= layout.pages(); ++page) {
        if (page > 1) writer.newPage();
        layout.paint(p, page);
      }
      if (!p.end()) result.problem = "cannot be written";
    }
  }
  std::error_code ec;
  if (!result.problem.empty()) {
    std::filesystem::remove(working, ec);
    return result;
  }
  std::filesystem::rename(working, target, ec);
  if (ec) {
    std::filesystem::remove(working, ec);
    result.problem = "cannot be written: " + ec.message();
  }
  return result;
}

struct BookletPages::Parts {
  Booklet booklet;
  QBuffer nowhere;  // the PDF writer measures; nothing is painted on it
  QPdfWriter writer{&nowhere};
  std::unique_ptr<Layout> layout;
};

BookletPages::BookletPages(const Booklet& booklet) : parts_(std::make_unique<Parts>()) {
  parts_->booklet = booklet;
  setUp(parts_->writer, parts_->booklet);
  parts_->layout = std::make_unique<Layout>(parts_->booklet, parts_->writer);
}

BookletPages::~BookletPages() = default;

int BookletPages::pages() const { return parts_->layout->pages(); }

QImage BookletPages::render(int page, double dpi) const {
  const QSizeF mm = parts_->layout->pageMm();
  QImage image(static_cast<int>(std::lround(mm.width() * dpi / 25.4)), static_cast<int>(std::lround(mm.height() * dpi / 25.4)),
               QImage::Format_RGB32);
  // Fonts set by the painter resolve at the PDF's resolution, as the laid-out
  // text does; the scale below brings both down to `dpi`.
  image.setDotsPerMeterX(static_cast<int>(std::lround(kDpi / 0.0254)));
  image.setDotsPerMeterY(image.dotsPerMeterX());
  image.fill(Qt::white);
  if (page < 1 || page > pages()) return image;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.scale(dpi / kDpi, dpi / kDpi);
  parts_->layout->paint(p, page);
  return image;
}

}  // namespace veltrane::paper
