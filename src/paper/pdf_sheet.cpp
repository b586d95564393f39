/*
 * Draws every page of a sheet layout into a vector PDF at 1200 dpi, with the painter scaled so
 * that all coordinates are millimetres. Each page gets its markers, a QR code built from the
 * design and page number, frames, bubbles, texts and a heading, in that order. Returns "" on
 * success or the reason for failure.
 */
#include "paper/pdf_sheet.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "paper/page_render.h"

namespace veltrane::paper {

std::string writeSheetPdf(const SheetLayout& layout, const std::string& title, const std::string& pdfPath,
                          char printedVersion) {
  QPdfWriter writer(QString::fromStdString(pdfPath));
  // The layout must have at least one page, and the first page's size is used for every page.
  const Page& first = layout.pages.front();
  writer.setPageSize(QPageSize(QSizeF(first.width, first.height), QPageSize::Millimeter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(1200);
  writer.setTitle(QString::fromStdString(title.empty() ? "Answer sheet" : title));
  writer.setCreator("Veltrane");
  QPainter p;
  if (!p.begin(&writer)) return "cannot be written";
  // 1200 / 25.4 is about 47.24 device units per millimetre.
  const double s = 1200 / 25.4;  // device units per mm
  p.scale(s, s);
  p.setRenderHint(QPainter::Antialiasing);
  const int pageCount = static_cast<int>(layout.pages.size());
  for (const Page& page : layout.pages) {
    // A page numbered above 1 opens a new PDF page, since the writer already starts on the first.
    if (page.number > 1) writer.newPage();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const Box& m : page.markers) p.drawRect(QRectF(m.x, m.y, m.w, m.h));
    const QrModules qr = qrModules(qrText(layout.design, page.number, pageCount));
    // For example, a 20 mm QR box with a 25-module code gives 0.8 mm modules.
    const double module = page.qr.w / qr.size;
    for (int y = 0; y < qr.size; ++y)
      for (int x = 0; x < qr.size; ++x)
        if (qr.dark[static_cast<std::size_t>(y * qr.size + x)])
          // A hair of overlap so that no white seams show between modules.
          p.drawRect(QRectF(page.qr.x + x * module, page.qr.y + y * module, module + 0.01, module + 0.01));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 0.3));
    for (const Box& f : page.frames) p.drawRect(QRectF(f.x, f.y, f.w, f.h));
    for (const Bubble& b : page.bubbles) {
      // Only the version bubble whose value is that letter is filled; with 0, none is.
      const bool filled = printedVersion != 0 && b.field == "version" && b.value == std::string(1, printedVersion);
      p.setBrush(filled ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
      p.drawEllipse(QPointF(b.x, b.y), b.w / 2, b.h / 2);
    }
    p.setBrush(Qt::NoBrush);
    auto text = [&](const Text& t) {
      QFont font("DejaVu Sans");
      font.setPixelSize(1);  // scaled below: sizes are in mm
      font.setBold(t.bold);
      p.save();
      p.translate(t.x, t.y);
      // A capital is about 0.73 of the font size.
      const double k = t.size / 0.73;
      p.scale(k, k);
      p.setFont(font);
      const QString s = QString::fromStdString(t.text);
      const double w = p.fontMetrics().horizontalAdvance(s);
      p.drawText(QPointF(t.centred ? -w / 2 : 0, 0), s);
      p.restore();
    };
    for (const Text& t : page.texts) text(t);
    std::string heading = title;
    // With title "Quiz" and two pages this gives "Quiz - page 1 of 2"; with no title, "page 1 of
    // 2".
    if (pageCount > 1) heading += (heading.empty() ? "" : " - ") + std::string("page ") + std::to_string(page.number) + " of " + std::to_string(pageCount);
    if (!heading.empty()) text({22.0, kTitleY, 5.0, false, true, heading});
  }
  if (!p.end()) return "cannot be written";
  return "";
}

}  // namespace veltrane::paper
