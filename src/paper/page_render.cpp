/*
 * Draws one page of a SheetLayout as an 8-bit grey image at a chosen dpi, turning millimetre
 * coordinates into pixels with one rounding helper. qrModules encodes text with ZXing into a flat
 * grid of dark modules. renderPage starts from white, then fills markers and QR modules, outlines
 * frames, writes texts and the optional title, and draws bubble outlines.
 */
#include "paper/page_render.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace veltrane::paper {

QrModules qrModules(const std::string& text) {
  // Margin 0 and a 1-pixel request give one pixel per module.
  const ZXing::BitMatrix m =
      ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).setEccLevel(4).encode(text, 1, 1);
  QrModules q;
  q.size = m.width();
  q.dark.resize(static_cast<std::size_t>(m.width()) * static_cast<std::size_t>(m.height()));
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) q.dark[static_cast<std::size_t>(y * m.width() + x)] = m.get(x, y) ? 1 : 0;
  return q;
}

cv::Mat renderPage(const SheetLayout& layout, std::size_t index, double dpi, const std::string& title) {
  const Page& page = layout.pages.at(index);
  // At 300 dpi this is about 11.81 px per mm, so a 210 mm page width becomes 2480 px.
  const double s = dpi / 25.4;  // pixels per mm
  cv::Mat img(static_cast<int>(std::lround(page.height * s)), static_cast<int>(std::lround(page.width * s)), CV_8UC1,
              cv::Scalar(255));
  auto px = [&](double mm) { return static_cast<int>(std::lround(mm * s)); };
  // 0.3 mm strokes, never thinner than 1 px; at 300 dpi this is lround(3.54) = 4 px.
  const int line = std::max(1, px(0.3));
  for (const Box& m : page.markers) cv::rectangle(img, cv::Rect(px(m.x), px(m.y), px(m.w), px(m.h)), cv::Scalar(0), cv::FILLED);
  const QrModules qr = qrModules(qrText(layout.design, page.number, static_cast<int>(layout.pages.size())));
  const double module = page.qr.w / qr.size;
  for (int y = 0; y < qr.size; ++y)
    for (int x = 0; x < qr.size; ++x)
      if (qr.dark[static_cast<std::size_t>(y * qr.size + x)]) {
        // Each edge is rounded from its own mm position and the next module's start, so
        // neighbouring modules meet without gaps or overlaps from rounding.
        const int x0 = px(page.qr.x + x * module), y0 = px(page.qr.y + y * module);
        cv::rectangle(img, cv::Rect(x0, y0, px(page.qr.x + (x + 1) * module) - x0, px(page.qr.y + (y + 1) * module) - y0),
                      cv::Scalar(0), cv::FILLED);
      }
  for (const Box& f : page.frames) cv::rectangle(img, cv::Rect(px(f.x), px(f.y), px(f.w), px(f.h)), cv::Scalar(0), line);
  auto text = [&](const Text& t) {
    // Hershey simplex: a capital is about 22 units high at scale 1 (= 22 px).
    const double scale = t.size * s / 22.0;
    const int thickness = std::max(1, static_cast<int>(std::lround(scale * (t.bold ? 2.5 : 1.5))));
    int baseline = 0;
    const cv::Size size = cv::getTextSize(t.text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    // Centred text treats t.x as its middle and shifts left by half the measured width; t.y is the
    // baseline putText draws on.
    const int x = t.centred ? px(t.x) - size.width / 2 : px(t.x);
    cv::putText(img, t.text, cv::Point(x, px(t.y)), cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(0), thickness, cv::LINE_AA);
  };
  for (const Text& t : page.texts) text(t);
  if (!title.empty()) text({22.0, kTitleY, 5.0, false, true, title});
  for (const Bubble& b : page.bubbles)
    cv::ellipse(img, cv::Point(px(b.x), px(b.y)), cv::Size(px(b.w / 2), px(b.h / 2)), 0, 0, 360, cv::Scalar(0), line,
                cv::LINE_AA);
  return img;
}

}  // namespace veltrane::paper
