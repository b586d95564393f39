// The built-in viewer: a report (or any text file of the program folder) in a
// font that is really fixed-pitch, its page feeds shown as page breaks, with
// find, print and save as PDF. Not modal; it deletes itself when closed.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class QPrinter;

namespace veltrane::qt {

class ReportViewer : public QWidget {
  Q_OBJECT
public:
  // Reads `path`; a file that cannot be read shows why instead.
  explicit ReportViewer(const QString& path, QWidget* parent = nullptr);

  // The report's pages: its text split at the page feeds (CR LF made LF).
  const QStringList& pages() const { return pages_; }
  QPlainTextEdit* text() const { return text_; }
  // Finds `what` after the cursor (wrapping to the top); false when absent.
  bool find(const QString& what);
  // Each page of the report starts a printed page; a page longer than the
  // paper continues on the next one. Returns the number of pages printed.
  int print(QPrinter& printer) const;
  // Writes the report as a PDF file. Returns whether it was written.
  bool saveAsPdf(const QString& pdfPath) const;

  // The line that stands for a page feed on screen.
  static QString pageBreakLine(int nextPage);

private:
  void printWithDialog();
  void saveWithDialog();

  QString path_;
  QStringList pages_;
  QPlainTextEdit* text_ = nullptr;
  QLineEdit* findEntry_ = nullptr;
  QLabel* findResult_ = nullptr;
};

}  // namespace veltrane::qt
