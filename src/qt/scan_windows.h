// The windows of Load Ans's "Scan Sheets..." and "Print Sheets...": the
// runner of veltrane-paper with its progress bar, the review window and the
// sheet's settings. What they do is decided in app/paper_commands.h.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <memory>
#include <vector>

#include "app/paper_commands.h"

namespace veltrane::qt {

// veltrane-paper beside this program (or in ../lib/veltrane), run with
// QProcess while the window goes on painting. The progress lines of a scan
// drive a bar per page with a Cancel button, which stops the program.
class QtPaperRunner : public PaperRunner {
public:
  explicit QtPaperRunner(QWidget* parent) : parent_(parent) {}
  Result run(const std::filesystem::path& workingFolder, const std::vector<std::string>& arguments) override;
  // The program run; "" when it is not installed.
  static QString program();

private:
  QWidget* parent_;
};

// The review window: one doubtful reading at a time, the picture of its row,
// what the reader saw, a button per answer and the answer chosen in words.
// Keys: the option letters, Space for Blank, Z for Several, Enter for the
// next reading, Backspace for the previous one, Ctrl+Enter for Done (once
// every reading is decided). An ID is typed in its field; its picture is the
// top of the page (name and written ID), and "Whole Page..." shows the page.
class ReviewWindow : public QDialog {
  Q_OBJECT
public:
  ReviewWindow(ReviewSession& session, QWidget* parent = nullptr);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void showRow();  // fills the controls from the session's current row
  void chosen();            // after a choice: marks the button, counts what is left
  void onEnter();
  void showWholePage();
  ReviewSession& session_;
  QLabel* where_ = nullptr;    // "Reading 2 of 7: class.pdf, page 3, ID 123456789, question 7"
  QLabel* picture_ = nullptr;
  QLabel* reading_ = nullptr;  // the reason and each bubble's darkness
  QLabel* left_ = nullptr;     // how many are left
  QLabel* answer_ = nullptr;   // the answer chosen, in words
  QPushButton* wholePage_ = nullptr;
  QWidget* buttons_ = nullptr;
  std::vector<QPushButton*> choiceButtons_;
  QLineEdit* idEntry_ = nullptr;
  QPushButton* done_ = nullptr;
};

// "Print Sheets...": questions, choices and title; nullopt on Cancel.
std::optional<SheetRequest> askSheetRequest(QWidget* parent);

class QtScanWindows : public ScanWindows {
public:
  explicit QtScanWindows(QWidget* parent) : parent_(parent) {}
  bool review(ReviewSession& session) override;

private:
  QWidget* parent_;
};

// Replaced in tests: the runner, the review windows and the opener of the
// PDF that the path window uses.
extern std::function<std::unique_ptr<PaperRunner>(QWidget* parent)> makePaperRunner;
extern std::function<std::unique_ptr<ScanWindows>(QWidget* parent)> makeScanWindows;
extern std::function<std::unique_ptr<ProgramStarter>()> makeSheetOpener;
// The choosers of "Scan Sheets...": files (empty list when cancelled) or a folder ("" when cancelled).
extern std::function<QStringList(QWidget* parent, const QString& filter)> chooseScanFiles;
extern std::function<QString(QWidget* parent)> chooseScanFolder;
extern std::function<std::optional<SheetRequest>(QWidget* parent)> chooseSheetRequest;

}  // namespace veltrane::qt
