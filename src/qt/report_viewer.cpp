/*
 * Shows a text report in a read-only, fixed-pitch, non-wrapping editor, with find, print and PDF
 * export. The constructor reads the file once, splits it at form feeds into pages_, and shows each
 * feed as a numbered break line. Printing and PDF saving share print(), which works from pages_
 * rather than the shown text, so break lines never reach paper. Each page of the report starts on
 * a new sheet.
 */
#include "qt/report_viewer.h"

#include "qt/fixed_font.h"

#include <algorithm>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

namespace veltrane::qt {

// Numbers count from 1, so the break before the second page reads "page 2".
QString ReportViewer::pageBreakLine(int nextPage) {
  return QStringLiteral("---------------------------------------- page %1 ----------------------------------------")
      .arg(nextPage);
}

ReportViewer::ReportViewer(const QString& path, QWidget* parent) : QWidget(parent, Qt::Window), path_(path) {
  setObjectName("ReportViewer");
  // QtWindows::viewFile creates the viewer with new and no owner, so closing it is what frees it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - Veltrane"));

  QFile file(path);
  QString body;
  if (file.open(QIODevice::ReadOnly)) {
    body = QString::fromLocal8Bit(file.readAll());
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A file without form feeds gives one page; a final feed gives an empty last page, which print
    // skips.
    pages_ = body.split(QChar('\f'));
    QStringList shown;
    for (int i = 0; i < pages_.size(); ++i) {
      // Three pages are shown as: page 1, "page 2" line, page 2, "page 3" line, page 3.
      if (i > 0) shown << pageBreakLine(i + 1);
      QString page = pages_[i];
      // One trailing newline is dropped so the break line directly follows the page's last line.
      if (page.endsWith('\n')) page.chop(1);
      shown << page;
    }
    body = shown.join('\n');
  } else {
    // pages_ stays empty here, so print draws nothing, returns 0, and saveAsPdf reports failure.
    body = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
  }

  text_ = new QPlainTextEdit(this);
  text_->setObjectName("ReportText");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(fixedPitchFont());
  text_->setPlainText(body);

  findEntry_ = new QLineEdit(this);
  findEntry_->setObjectName("FindText");
  findEntry_->setPlaceholderText(QStringLiteral("Find"));
  auto* findButton = new QPushButton(QStringLiteral("&Find Next"), this);
  findButton->setObjectName("FindNext");
  findResult_ = new QLabel(this);
  findResult_->setObjectName("FindResult");
  auto* printButton = new QPushButton(QStringLiteral("&Print..."), this);
  printButton->setObjectName("Print");
  auto* pdfButton = new QPushButton(QStringLiteral("Save as P&DF..."), this);
  pdfButton->setObjectName("SavePdf");
  auto* closeButton = new QPushButton(QStringLiteral("&Close"), this);
  closeButton->setObjectName("Close");

  auto* bar = new QHBoxLayout;
  bar->addWidget(findEntry_);
  bar->addWidget(findButton);
  bar->addWidget(findResult_, 1);
  bar->addWidget(printButton);
  bar->addWidget(pdfButton);
  bar->addWidget(closeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(text_);

  // Shared by the button and Enter; an empty search clears the label instead of showing "Not
  // found".
  const auto findNext = [this] {
    const bool found = find(findEntry_->text());
    findResult_->setText(found || findEntry_->text().isEmpty() ? QString() : QStringLiteral("Not found"));
  };
  connect(findButton, &QPushButton::clicked, this, findNext);
  connect(findEntry_, &QLineEdit::returnPressed, this, findNext);
  connect(printButton, &QPushButton::clicked, this, [this] { printWithDialog(); });
  connect(pdfButton, &QPushButton::clicked, this, [this] { saveWithDialog(); });
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
  auto* findKey = new QShortcut(QKeySequence::Find, this);
  connect(findKey, &QShortcut::activated, this, [this] {
    findEntry_->setFocus();
    findEntry_->selectAll();
  });
  auto* printKey = new QShortcut(QKeySequence::Print, this);
  connect(printKey, &QShortcut::activated, this, [this] { printWithDialog(); });
  // Esc and Ctrl+W close it, as they close the results view and help.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* closeKey = new QShortcut(key, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
  }

  // Wide enough for the report's 80-odd columns, within a 1024x768 screen.
  const QFontMetrics metrics(text_->font());
  // The width of 96 'M' characters plus 60 pixels for frame and scroll bar, capped at 1000.
  resize(std::min(1000, metrics.horizontalAdvance(QString(96, 'M')) + 60), 700);
}

bool ReportViewer::find(const QString& what) {
  if (what.isEmpty()) return false;
  // The search runs forward from the cursor and selects the match; on a miss the cursor moves to
  // the top for one more try, so the search wraps once.
  if (text_->find(what)) return true;
  QTextCursor start = text_->textCursor();
  start.movePosition(QTextCursor::Start);
  text_->setTextCursor(start);
  return text_->find(what);
}

int ReportViewer::print(QPrinter& printer) const {
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const QRect area = painter.viewport();
  // The widest line fills the printable width, so that a report of 80-odd
  // columns is not printed small in the left part of the sheet.
  qsizetype widest = 1;
  // Starting at 1 keeps the measured width above zero for an empty report.
  for (const QString& page : pages_)
    for (const QString& line : page.split('\n')) widest = std::max(widest, line.size());
  QFont font = fixedPitchFont();
  font.setPointSizeF(9.0);
  const double at9 = QFontMetricsF(font, &printer).horizontalAdvance(QString(widest, QChar('M')));
  // Example: if the widest line measures 1200 device units at 9 pt and the area is 1000 wide, the
  // size becomes 9 × 1000 / 1200 × 0.99 ≈ 7.4 pt, clamped to 5–14 pt.
  if (at9 > 0) font.setPointSizeF(std::clamp(9.0 * area.width() / at9 * 0.99, 5.0, 14.0));
  painter.setFont(font);
  const QFontMetrics metrics(font, &printer);
  const int lineHeight = metrics.lineSpacing();
  // At least one line per sheet, even if a line is taller than the area.
  const int linesPerSheet = std::max(1, area.height() / lineHeight);
  int sheets = 0;
  for (int p = 0; p < pages_.size(); ++p) {
    QStringList lines = pages_[p].split('\n');
    // A page ending in LF splits into a trailing empty string, which is not a line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // An empty only page still prints one blank sheet.
    if (lines.isEmpty() && p == pages_.size() - 1 && p > 0) break;  // the feed after the last page
    // The first == 0 condition gives an empty page one sheet; 130 lines at 60 per sheet start at
    // 0, 60 and 120, giving three sheets.
    for (int first = 0; first == 0 || first < lines.size(); first += linesPerSheet) {
      // A new page is started only between sheets, so the first sheet is never left blank.
      if (sheets > 0) printer.newPage();
      ++sheets;
      // Each baseline is offset by the ascent, so the first line's top sits at the top of the
      // area.
      for (int i = first; i < lines.size() && i < first + linesPerSheet; ++i)
        painter.drawText(0, (i - first) * lineHeight + metrics.ascent(), lines[i]);
    }
  }
  painter.end();
  return sheets;
}

bool ReportViewer::saveAsPdf(const QString& pdfPath) const {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdfPath);
  printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  // painter.end() inside print writes the file before its size is checked.
  return print(printer) > 0 && QFileInfo(pdfPath).size() > 0;
}

void ReportViewer::printWithDialog() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) print(printer);
}

void ReportViewer::saveWithDialog() {
  const QFileInfo info(path_);
  // The suggested name keeps the folder and the complete base name, so "/r/run.a.txt" becomes
  // "/r/run.a.pdf".
  const QString target = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save as PDF"), info.absolutePath() + "/" + info.completeBaseName() + ".pdf",
      QStringLiteral("PDF files (*.pdf)"));
  // An empty name means the user cancelled.
  if (!target.isEmpty()) saveAsPdf(target);
}

}  // namespace veltrane::qt
