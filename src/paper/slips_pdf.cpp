/*
 * Writes a PDF of per-student result slips with Qt: title, name and ID, score and grade, class
 * mean, optional topic bars and a table of questions with the answer given, the key and a mark.
 * writeSlipsPdf paints onto a working file at 600 dpi, places one, two or four slips per sheet
 * through slipPlace, and clips, translates and scales the painter to each place before drawSlip
 * draws in millimetres through SlipPainter. The working file replaces the target only after
 * painting has ended; the result is "" or a short reason.
 */
#include "paper/slips_pdf.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

#include "core/replace_file.h"
#include "report/exports.h"
#include "report/grade_files.h"

namespace veltrane {
namespace {

constexpr int kDpi = 600;
constexpr double kMargin = 18;       // mm on every side
constexpr double kQuestionBlock = 34;  // mm: one column of question, answer, key, mark
constexpr double kRowHeight = 4.6;   // mm, shrunk when a long test needs it
constexpr std::size_t kPreferredRows = 20;
const QColor kWrong(170, 0, 0);
const QColor kBar(74, 122, 181);

// Draws in millimetres on a device of kDpi dots per inch; fonts in points.
class SlipPainter {
 public:
  explicit SlipPainter(QPainter& p) : p_(p) {}
  // 25.4 mm to the inch, so the 18 mm margin is about 425 dots.
  static double dots(double mm) { return mm * kDpi / 25.4; }
  void font(double points, bool bold = false) {
    QFont f("DejaVu Sans");
    f.setPointSizeF(points);
    f.setBold(bold);
    p_.setFont(f);
  }
  // `y` is the baseline.
  void text(double x, double y, const QString& s, Qt::Alignment align = Qt::AlignLeft) {
    // The width in the current font moves the start left by all of it for right alignment or half
    // of it for centring.
    const double w = p_.fontMetrics().horizontalAdvance(s);
    double left = dots(x);
    if (align & Qt::AlignRight) left -= w;
    else if (align & Qt::AlignHCenter) left -= w / 2;
    p_.drawText(QPointF(left, dots(y)), s);
  }
  QString elided(const QString& s, double widthMm) const {
    return p_.fontMetrics().elidedText(s, Qt::ElideRight, static_cast<int>(dots(widthMm)));
  }
  // Qt::transparent means an outline only in thin grey; any other colour is a fill without
  // outline. The topic bars draw the fill first, then the outline over it.
  void box(double x, double y, double w, double h, const QColor& fill) {
    p_.save();
    p_.setPen(fill == Qt::transparent ? QPen(Qt::gray, dots(0.2)) : Qt::NoPen);
    p_.setBrush(fill == Qt::transparent ? QBrush(Qt::NoBrush) : QBrush(fill));
    p_.drawRect(QRectF(dots(x), dots(y), dots(w), dots(h)));
    p_.restore();
  }
  void line(double x1, double y1, double x2, double y2) {
    p_.save();
    p_.setPen(QPen(Qt::gray, dots(0.2)));
    p_.drawLine(QPointF(dots(x1), dots(y1)), QPointF(dots(x2), dots(y2)));
    p_.restore();
  }
  // Sets the pen that text uses; box, line and cut save and restore the painter, so this colour
  // survives them.
  void colour(const QColor& c) { p_.setPen(c); }
  // Dashed, for the scissors.
  void cut(double x1, double y1, double x2, double y2) {
    p_.save();
    QPen pen(Qt::darkGray, dots(0.25));
    pen.setStyle(Qt::DashLine);
    p_.setPen(pen);
    p_.drawLine(QPointF(dots(x1), dots(y1)), QPointF(dots(x2), dots(y2)));
    p_.restore();
  }

 private:
  QPainter& p_;
};

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// pageW and pageH are the place's size divided by its scale: a half A4 at 0.72 is 210 by 148.5 mm,
// drawn as 291.7 by 206.25 mm, close to a landscape page. `y` is the running baseline in mm.
void drawSlip(SlipPainter& d, const Slip& slip, const std::string& testTitle, double pageW, double pageH) {
  const double left = kMargin, right = pageW - kMargin, bottom = pageH - kMargin;
  const double width = right - left;
  double y = kMargin + 5;
  d.colour(Qt::black);
  d.font(15, true);
  d.text(left, y, d.elided(qs(testTitle), width));
  y += 10;
  d.font(13, true);
  d.text(left, y, d.elided(qs(slip.name.empty() ? slip.id : slip.name), width));
  y += 6;
  d.font(10);
  QString who = "ID " + qs(slip.id);
  if (!slip.section.empty()) who += "    Section " + qs(slip.section);
  if (!slip.inRoster) who += "    (not in the roster)";
  d.text(left, y, d.elided(who, width));
  y += 9;
  d.font(11);
  QString score = "Score " + qs(scoreText(slip.raw)) + " of " + QString::number(slip.max) + " (" +
                  qs(decimalText(slip.percent, 1)) + " %)";
  if (!slip.grade.empty()) score += "    Grade " + qs(slip.grade);
  d.text(left, y, d.elided(score, width));
  y += 5.5;
  d.font(10);
  d.colour(Qt::darkGray);
  d.text(left, y, "Class mean " + qs(decimalText(slip.classMeanPercent, 1)) + " %");
  d.colour(Qt::black);
  y += 9;

  if (!slip.topics.empty()) {
    d.font(11, true);
    d.text(left, y, "Topics");
    y += 6;
    // Two columns of topics when there are many, so the questions keep room.
    const int columns = slip.topics.size() > 8 ? 2 : 1;
    // With 11 topics on a full A4 slip: two columns of 83 mm, 6 per column, bar 30 mm, name 37 mm,
    // percentage right-aligned at 50 mm and bar starting at 53 mm.
    const double columnW = (width - (columns - 1) * 8) / columns;
    const double barW = columns == 1 ? 70 : 30;
    const double nameW = columnW - barW - 16;
    const std::size_t perColumn = (slip.topics.size() + columns - 1) / columns;
    d.font(10);
    for (std::size_t t = 0; t < slip.topics.size(); ++t) {
      const std::size_t column = t / perColumn;
      const double x = left + static_cast<double>(column) * (columnW + 8);
      const double rowY = y + static_cast<double>(t % perColumn) * 5.5;
      const SlipTopic& topic = slip.topics[t];
      d.text(x, rowY, d.elided(qs(topic.name), nameW));
      d.text(x + nameW + 13, rowY, topic.percent ? qs(decimalText(*topic.percent, 0)) + " %" : QString("-"),
             Qt::AlignRight);
      const double barX = x + nameW + 16;
      // The fill is clamped to 0..100 percent; a topic without a percentage shows "-" and an empty
      // outline.
      if (topic.percent) d.box(barX, rowY - 3.2, barW * std::clamp(*topic.percent, 0.0, 100.0) / 100.0, 3.6, kBar);
      d.box(barX, rowY - 3.2, barW, 3.6, Qt::transparent);
    }
    y += static_cast<double>(perColumn) * 5.5 + 5;
  }

  d.font(11, true);
  d.text(left, y, slip.wrongOnly ? "Questions not answered right" : "Questions");
  y += 3;
  if (slip.questions.empty()) {
    d.font(10);
    d.text(left, y + 5, slip.wrongOnly ? "None: every question right." : "No question to list.");
    return;
  }
  // Columns of up to kPreferredRows questions while the width holds them;
  // beyond that the rows shrink, so every slip stays one page.
  const std::size_t n = slip.questions.size();
  // Example on full A4 (174 mm): at most 5 columns. 45 questions give 3 columns of 15 rows; 200
  // give 5 columns of 40, so rowH falls to (bottom - y) / 41 and the font shrinks in proportion.
  const std::size_t maxColumns = std::max(1, static_cast<int>(width / kQuestionBlock));
  const std::size_t columns = std::min(maxColumns, (n + kPreferredRows - 1) / kPreferredRows);
  const std::size_t rows = (n + columns - 1) / columns;
  // The +1 keeps a row for the column headings.
  const double rowH = std::min(kRowHeight, (bottom - y) / static_cast<double>(rows + 1));
  const double points = 9 * rowH / kRowHeight;
  auto columnX = [&](std::size_t c) { return left + static_cast<double>(c) * kQuestionBlock; };
  d.font(points * 0.85, true);
  d.colour(Qt::darkGray);
  // Only columns that hold questions get headings and the rule below them.
  const std::size_t usedColumns = (n + rows - 1) / rows;
  for (std::size_t c = 0; c < usedColumns; ++c) {
    d.text(columnX(c) + 8, y + rowH * 0.8, "Q", Qt::AlignRight);
    d.text(columnX(c) + 10.5, y + rowH * 0.8, "You");
    d.text(columnX(c) + 18.5, y + rowH * 0.8, "Key");
  }
  d.line(left, y + rowH, left + static_cast<double>(usedColumns) * kQuestionBlock - 4, y + rowH);
  for (std::size_t i = 0; i < slip.questions.size(); ++i) {
    const SlipQuestion& q = slip.questions[i];
    const double x = columnX(i / rows);
    // Row i sits one heading row below the top, plus its place in the column, with its baseline at
    // 0.8 of a row.
    const double rowY = y + rowH * static_cast<double>(i % rows + 1) + rowH * 0.8;
    // Questions not answered right are bold dark red.
    d.font(points, !q.right());
    d.colour(q.right() ? QColor(Qt::black) : kWrong);
    d.text(x + 8, rowY, QString::number(q.item), Qt::AlignRight);
    const std::string answer = slipAnswerText(q.answer);
    if (answer.size() > 1) {
      // "several marks" in small type on two lines, within the column.
      d.font(points * 0.5, !q.right());
      d.text(x + 10.5, rowY - rowH * 0.4, "several");
      d.text(x + 10.5, rowY + rowH * 0.05, "marks");
      d.font(points, !q.right());
    } else {
      d.text(x + 10.5, rowY, qs(answer));
    }
    d.text(x + 18.5, rowY, d.elided(qs(q.key), 9));
    // Right gets a tick; a wrong question whose code is '1' gets a dash, any other a cross.
    d.text(x + 28.5, rowY, q.right() ? QString::fromUtf8("\u2713") : q.code == '1' ? QString::fromUtf8("\u2013")
                                                                                      : QString::fromUtf8("\u2717"));
  }
  d.colour(Qt::black);
}

}  // namespace

SlipPlace slipPlace(int perPage, int index, double pageWidth, double pageHeight) {
  // Two slips: halves one above the other, drawn at 0.72 so that a half
  // reads as a landscape page; four: quarters at 0.6. Smaller would be hard
  // to read on paper.
  if (perPage == 2) return {0, (index % 2) * pageHeight / 2, pageWidth, pageHeight / 2, 0.72};
  if (perPage == 4) {
    const int row = index % 4 / 2;  // 0 for the top two quarters, 1 for the bottom two
    return {(index % 2) * pageWidth / 2, row * pageHeight / 2, pageWidth / 2, pageHeight / 2, 0.6};
  }
  return {0, 0, pageWidth, pageHeight, 1};
}

std::string writeSlipsPdf(const std::vector<Slip>& slips, const std::string& testTitle, SlipPaper paper,
                          const std::filesystem::path& target, int perPage) {
  // Any count other than 2 or 4 is treated as one slip per page.
  if (perPage != 2 && perPage != 4) perPage = 1;
  // Returns before any directory or file is made.
  if (slips.empty()) return "no student to write a slip for";
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  const std::filesystem::path working = workingNameFor(target);
  const QPageSize size(paper == SlipPaper::A4 ? QPageSize::A4 : QPageSize::Letter);
  const QSizeF mm = size.size(QPageSize::Millimeter);
  {
    QPdfWriter writer(QString::fromStdString(working.string()));
    writer.setPageSize(size);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(kDpi);
    writer.setTitle(qs(testTitle + ": slips"));
    writer.setCreator("Veltrane");
    QPainter p;
    if (!p.begin(&writer)) {
      std::filesystem::remove(working, ec);
      return "cannot be written";
    }
    p.setRenderHint(QPainter::Antialiasing);
    SlipPainter d(p);
    const auto each = static_cast<std::size_t>(perPage);
    for (std::size_t i = 0; i < slips.size(); ++i) {
      const int index = static_cast<int>(i % each);
      // A new sheet starts whenever the index within a sheet wraps to 0.
      if (i > 0 && index == 0) writer.newPage();
      if (index == 0 && perPage > 1) {
        // The cut lines of the whole sheet, also where a last slip is missing.
        d.cut(0, mm.height() / 2, mm.width(), mm.height() / 2);
        if (perPage == 4) d.cut(mm.width() / 2, 0, mm.width() / 2, mm.height());
      }
      const SlipPlace place = slipPlace(perPage, index, mm.width(), mm.height());
      p.save();
      // The clip keeps a slip's drawing out of its neighbours; translating in dots before scaling
      // leaves the offset unscaled, so drawSlip's (0, 0) is the place's corner.
      p.setClipRect(QRectF(SlipPainter::dots(place.x), SlipPainter::dots(place.y), SlipPainter::dots(place.width),
                           SlipPainter::dots(place.height)));
      p.translate(SlipPainter::dots(place.x), SlipPainter::dots(place.y));
      p.scale(place.scale, place.scale);
      drawSlip(d, slips[i], testTitle, place.width / place.scale, place.height / place.scale);
      p.restore();
    }
    if (!p.end()) {
      // A failed finish removes the working file, so the target is left as it was.
      std::filesystem::remove(working, ec);
      return "cannot be written";
    }
  }
  // The writer is destroyed at the end of the block above, before the working file is moved over
  // the target.
  const ReplaceOutcome done = commitWorkingFile(working, target);
  if (!done) return "cannot be written" + (done.error ? ": " + done.error.message() : std::string());
  return "";
}

}  // namespace veltrane
