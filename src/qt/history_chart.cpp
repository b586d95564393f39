/*
 * Draws one question's history on one vertical scale from -0.2 to 1.0: the p and r_it values of
 * each row as two joined lines with dots, gridlines, a dashed failure threshold, dates underneath
 * and a legend on top. setRows keeps the rows, builds a tooltip with one line per row and asks for
 * a repaint. paintEvent redraws everything from rows_ each time, or shows a centred note when
 * there are no rows.
 */
#include "qt/history_chart.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "qt/qt_text.h"

namespace veltrane::qt {

namespace {

// yOf clamps values outside this range to the plot's top or bottom edge.
constexpr double kLow = -0.2, kHigh = 1.0;  // the scale both values share
const QColor kPColor(0x2a, 0x62, 0xc9);
const QColor kRColor(0xc0, 0x5a, 0x10);

}  // namespace

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
  setObjectName("HistoryChart");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Opaque painting holds because paintEvent fills the whole rect with the Base colour first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistoryChart::setRows(std::vector<bank::HistoryRow> rows) {
  rows_ = std::move(rows);
  QString tip;
  for (const bank::HistoryRow& r : rows_)
    tip += QStringLiteral("%1 %2: n %3, p %4, r_it %5\n")
               .arg(toQ(r.date), toQ(r.section))
               .arg(r.n)
               .arg(r.p, 0, 'f', 2)
               .arg(r.rIt, 0, 'f', 2);
  // trimmed drops the newline after the last row.
  setToolTip(tip.trimmed());
  update();
}

void HistoryChart::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm = painter.fontMetrics();
  const int line = fm.height();
  if (rows_.empty()) {
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     "Not given yet: no history to show.");
    return;
  }
  // Room for the scale on the left, the legend on top, dates underneath.
  const QRect plot(fm.horizontalAdvance("-0.2") + 10, line + 8, width() - fm.horizontalAdvance("-0.2") - 22,
                   height() - 2 * line - 18);
  // Too small to plot: only the background is painted.
  if (plot.width() < 20 || plot.height() < 20) return;
  auto yOf = [&](double v) {
    const double clamped = std::clamp(v, kLow, kHigh);
    // For example, v = 0.4 on a plot 120 pixels high: (0.4 + 0.2) / 1.2 = 0.5, so y is 60 pixels
    // above the bottom.
    return plot.bottom() - (clamped - kLow) / (kHigh - kLow) * plot.height();
  };
  const int count = static_cast<int>(rows_.size());
  auto xOf = [&](int i) {
    // A single row sits at the centre; otherwise rows spread evenly inside an 8-pixel inset, e.g.
    // 3 rows on width 216 land at left+8, left+108 and left+208.
    return count == 1 ? plot.center().x() : plot.left() + 8 + (plot.width() - 16) * i / (count - 1.0);
  };

  painter.setPen(palette().color(QPalette::Text));
  for (double v : {0.0, 0.5, 1.0}) {
    const double y = yOf(v);
    painter.setPen(QPen(QColor(0xd8, 0xd8, 0xd8), 1));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRectF(0, y - line / 2.0, plot.left() - 4, line), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(v, 'f', 1));
  }
  // The threshold under which r_it counts as a failure.
  painter.setPen(QPen(kRColor, 1, Qt::DashLine));
  painter.drawLine(QPointF(plot.left(), yOf(bank::kFailingRit)), QPointF(plot.right(), yOf(bank::kFailingRit)));
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.drawRect(plot);

  // The pointer to member picks which field of each row is plotted, so one lambda draws both
  // series.
  auto series = [&](const QColor& color, double bank::HistoryRow::*value) {
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
      const QPointF at(xOf(i), yOf(rows_[static_cast<std::size_t>(i)].*value));
      if (i == 0) path.moveTo(at);
      else path.lineTo(at);
    }
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setBrush(color);
    for (int i = 0; i < count; ++i) painter.drawEllipse(QPointF(xOf(i), yOf(rows_[static_cast<std::size_t>(i)].*value)), 3, 3);
  };
  series(kPColor, &bank::HistoryRow::p);
  series(kRColor, &bank::HistoryRow::rIt);

  // Dates under the points, as many as fit side by side.
  painter.setPen(palette().color(QPalette::Text));
  const int dateWidth = fm.horizontalAdvance("2026-12-31") + 6;
  // For example, 10 rows, dateWidth 76 and plot width 300: 760 / 300 = 2, plus 1 gives a step of
  // 3, so every third date is drawn.
  const int step = std::max(1, (count * dateWidth) / std::max(1, plot.width()) + 1);
  for (int i = 0; i < count; i += step) {
    // Centred under its point, kept inside the widget.
    const double x = std::clamp(xOf(i) - dateWidth / 2.0, 0.0, static_cast<double>(width() - dateWidth));
    painter.drawText(QRectF(x, plot.bottom() + 3, dateWidth, line), Qt::AlignCenter,
                     toQ(rows_[static_cast<std::size_t>(i)].date));
  }
  // The legend.
  int x = plot.left();
  const auto legend = [&](const QColor& color, const QString& text) {
    painter.setPen(QPen(color, 2));
    painter.drawLine(x, line / 2 + 4, x + 16, line / 2 + 4);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(x + 20, 2, fm.horizontalAdvance(text) + 2, line + 4, Qt::AlignVCenter, text);
    x += 30 + fm.horizontalAdvance(text);
  };
  legend(kPColor, "p");
  legend(kRColor, "r_it");
  // The threshold's entry is drawn like the others but with the dashed pen of the threshold line.
  painter.setPen(QPen(kRColor, 1, Qt::DashLine));
  painter.drawLine(x, line / 2 + 4, x + 16, line / 2 + 4);
  painter.setPen(palette().color(QPalette::Text));
  const QString threshold = QStringLiteral("failing under %1").arg(bank::kFailingRit, 0, 'f', 2);
  painter.drawText(x + 20, 2, fm.horizontalAdvance(threshold) + 2, line + 4, Qt::AlignVCenter, threshold);
}

}  // namespace veltrane::qt
