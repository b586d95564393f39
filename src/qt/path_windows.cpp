/*
 * Builds the answer and reference path dialogs over their models, with shared helpers for the
 * green hint, the OK/Cancel row and a Browse button next to the entry. chooseFolder and
 * chooseExportFile are replaceable function objects around QFileDialog, so the dialogs can pick
 * files without knowing how. The answer dialog also offers import, scanning and sheet printing.
 * Import and scanning close the dialog when the model returns a non-empty result, while printing
 * leaves it open. The reference dialog closes only when model_.ok accepts the entry, and a double
 * click in its entry counts as OK.
 */
#include "qt/path_windows.h"

#include <QEvent>
#include <QFileDialog>
#include <filesystem>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/import_answers.h"
#include "qt/qt_text.h"
#include "qt/scan_windows.h"

namespace veltrane::qt {

namespace {

// No close button in the title bar, so the dialogs close only through their buttons or Esc.
constexpr Qt::WindowFlags kNoTitleButtons = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

QLabel* hint(QWidget* parent, const char* text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName("Label2");
  label->setWordWrap(true);
  label->setStyleSheet("color: #007000;");
  return label;
}

// Command1(0) "&Ok" (default) and Command1(1) "&Cancel" (also Esc).
QHBoxLayout* okCancel(QDialog* dialog, QPushButton*& ok) {
  ok = new QPushButton("&Ok", dialog);
  ok->setObjectName("Command1_0");
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", dialog);
  cancel->setObjectName("Command1_1");
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// "Browse...": the chosen folder replaces the typed entry; OK still decides.
QHBoxLayout* entryWithBrowse(QWidget* parent, QLineEdit* entry) {
  auto* browse = new QPushButton("&Browse...", parent);
  browse->setObjectName("Browse");
  browse->setAutoDefault(false);
  QObject::connect(browse, &QPushButton::clicked, parent, [parent, entry] {
    const QString folder = chooseFolder(parent, entry->text());
    // An empty result means the picker was cancelled, and the entry is kept. A chosen "C:/Tests"
    // becomes "C:/Tests/", so the entry always ends with a slash.
    if (!folder.isEmpty()) entry->setText(folder.endsWith('/') ? folder : folder + '/');
  });
  auto* row = new QHBoxLayout;
  row->addWidget(entry, 1);
  row->addWidget(browse);
  return row;
}

}  // namespace

// A global std::function, so the folder picker can be replaced; by default it opens at start and
// returns an empty string on cancel.
std::function<QString(QWidget*, const QString&)> chooseFolder = [](QWidget* parent, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose a Folder"), start);
};

// The filter limits the file types offered, and cancelling returns an empty string.
std::function<QString(QWidget*, const QString&)> chooseExportFile = [](QWidget* parent, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Import an Export"), QString(), filter);
};

AnswerPathWindow::AnswerPathWindow(AnswerPathDialog& model, QWidget* parent)
    : QDialog(parent, kNoTitleButtons), model_(model) {
  setObjectName("ANS1");
  setWindowTitle("Path to Answer Files (.ANS)");
  setModal(true);
  auto* frame = new QGroupBox("Enter the full path and folder for answer files ending in ANS.", this);
  frame->setObjectName("Frame1");
  entry_ = new QLineEdit(toQ(model_.initialEntry()), frame);
  entry_->setObjectName("Text2");
  entry_->setMinimumWidth(460);
  auto* inner = new QVBoxLayout(frame);
  inner->addLayout(entryWithBrowse(this, entry_));
  inner->addWidget(hint(frame,
                        "Each individual set of answers can be scored without an Item Analysis Index file.  For "
                        "multiple sets scored together, each set requires an IAI file with the same root name, as "
                        "Test1.ANS and Test1.IAI."));
  // Answers from a scanning app, a learning platform or an OMR tool: imported
  // into ANSWERS, then the dialog closes as after OK.
  auto* importButton = new QPushButton("&Import an Export...", this);
  importButton->setObjectName("Import");
  importButton->setAutoDefault(false);
  connect(importButton, &QPushButton::clicked, this, [this] {
    const QString chosen = chooseExportFile(this, toQ(importFileFilter()));
    if (chosen.isEmpty()) return;
    // The dialog stays open when importExport returns an empty result.
    if (!model_.importExport(std::filesystem::path(fromQ(chosen))).empty()) accept();
  });
  // Paper: scans read into ANSWERS (the dialog closes as after an import),
  // and blank answer sheets to print.
  auto* scanButton = new QPushButton("&Scan Sheets...", this);
  scanButton->setObjectName("Scan");
  scanButton->setAutoDefault(false);
  auto* scanMenu = new QMenu(scanButton);
  // Each scan gets a new paper runner and new scan windows, and the dialog is accepted only on a
  // non-empty result.
  auto scan = [this](const std::vector<std::filesystem::path>& scans, const std::filesystem::path& earlier) {
    auto runner = makePaperRunner(this);
    auto windows = makeScanWindows(this);
    if (!model_.scanSheets(*runner, *windows, scans, earlier).empty()) accept();
  };
  scanMenu->addAction("Scan &Files...", this, [this, scan] {
    const QStringList chosen = chooseScanFiles(this, toQ(scanFileFilter()));
    if (chosen.isEmpty()) return;
    std::vector<std::filesystem::path> scans;
    for (const QString& f : chosen) scans.emplace_back(fromQ(f));
    // Files chosen one by one have no review list, so the earlier-decisions path is empty.
    scan(scans, {});
  });
  scanMenu->addAction("Scan a F&older...", this, [this, scan] {
    const QString chosen = chooseScanFolder(this);
    if (chosen.isEmpty()) return;
    // A folder of SCANS: its review list brings the earlier decisions along.
    const std::filesystem::path folder(fromQ(chosen));
    scan(scansInFolder(folder), folder / "review.csv");
  });
  scanButton->setMenu(scanMenu);
  auto* printButton = new QPushButton("&Print Sheets...", this);
  printButton->setObjectName("PrintSheets");
  printButton->setAutoDefault(false);
  connect(printButton, &QPushButton::clicked, this, [this] {
    const auto request = chooseSheetRequest(this);
    // A request that is not set means the user cancelled; printing never closes the dialog.
    if (!request) return;
    auto runner = makePaperRunner(this);
    auto opener = makeSheetOpener();
    model_.printSheets(*runner, *opener, *request);
  });
  auto* extras = new QHBoxLayout;
  extras->addWidget(importButton);
  extras->addWidget(scanButton);
  extras->addWidget(printButton);
  extras->addStretch();
  QPushButton* ok = nullptr;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(extras);
  layout->addLayout(okCancel(this, ok));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Unlike the reference dialog, this OK accepts without looking at any result from model_.ok.
  connect(ok, &QPushButton::clicked, this, [this] {
    model_.ok(fromQ(entry_->text()));
    accept();
  });
  entry_->setFocus();
}

ReferencePathWindow::ReferencePathWindow(ReferencePathDialog& model, QWidget* parent)
    : QDialog(parent, kNoTitleButtons), model_(model) {
  setObjectName("IAI1");
  setWindowTitle("Path to Item Analysis Index files (.IAI)");
  setModal(true);
  auto* prompt = new QLabel("Enter the full path and folder for Item Analysis Index Files ending in IAI.", this);
  prompt->setObjectName("Label6");
  entry_ = new QLineEdit(toQ(model_.initialEntry()), this);
  entry_->setObjectName("Text2");
  entry_->setMinimumWidth(460);
  // The filter turns a double click in the entry into OK.
  entry_->installEventFilter(this);
  QPushButton* ok = nullptr;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hint(this,
                         "One set of answers can be scored without an Item Analysis Index file.  For multiple sets, "
                         "each set requires an IAI file with the same root name, as Test1.ANS and Test1.IAI."));
  layout->addWidget(prompt);
  layout->addLayout(entryWithBrowse(this, entry_));
  layout->addLayout(okCancel(this, ok));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
}

void ReferencePathWindow::ok() {
  // The dialog stays open when model_.ok returns false, so the user can correct the path.
  if (model_.ok(fromQ(entry_->text()))) accept();
}

bool ReferencePathWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == entry_ && event->type() == QEvent::MouseButtonDblClick) {
    ok();
    // The double click is consumed and does not reach the line edit.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace veltrane::qt
