/*
 * Holds the Qt side of scanning and printing answer sheets. QtPaperRunner runs the separate
 * veltrane-paper program inside a local event loop, turns its progress lines into a cancellable
 * progress dialog, and hands back the other output lines, the error text and the exit code.
 * ReviewWindow walks a ReviewSession one doubtful reading at a time: session_.item() is the
 * current reading, choose, key, next and previous change the session, and showRow and chosen
 * redraw the controls after each change. askSheetRequest collects a sheet's settings, and
 * QtScanWindows::review opens the review only when there is something to review. The replaceable
 * factories and choosers at the end are what the rest of the program calls, so tests can swap
 * them.
 */
#include "qt/scan_windows.h"

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPixmap>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace veltrane::qt {

namespace {

// A scroll area that says when its size changes: a fitted page is fitted
// again when the window manager gives the dialog its real size after it
// is shown, or the teacher resizes it.
class ResizingScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  // Called after every resize, once the base class has updated its viewport; when empty, nothing
  // more happens.
  std::function<void()> resized;

 protected:
  // Lets a fitted page be fitted again once the window manager gives the dialog its final size.
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    if (resized) resized();
  }
};

// "q7" -> "question 7"; the version and the ID by name.
QString fieldName(const ReviewItem& item) {
  // The ID, version and page checks come before the "q" prefix test; a page reading drops the
  // first four characters of its question name to name the page, and a name that is neither, or
  // the lone "q", is shown as it stands.
  if (item.isId()) return QStringLiteral("the ID");
  if (item.isVersion()) return QStringLiteral("the version");
  if (item.isPage()) return "the whole of its page " + toQ(item.question.substr(4)) + " (not read)";
  if (item.question.size() > 1 && item.question[0] == 'q') return "question " + toQ(item.question.substr(1));
  return toQ(item.question);
}

// Turns the session's special choice codes into button labels; any other code, such as an option
// letter, is its own label.
QString buttonText(const std::string& answer) {
  if (answer == "BLANK") return QStringLiteral("Blank");
  if (answer == "Z") return QStringLiteral("Several");
  if (answer == "OUT") return QStringLiteral("Leave the sheet out");
  return toQ(answer);
}

// The decision as the teacher reads it back.
QString answerWords(const ReviewItem& item) {
  // An empty answer is how an undecided reading shows; the ID, Blank and Z cases are checked
  // before the version and ordinary answers.
  if (item.answer.empty()) return QStringLiteral("Not decided yet");
  if (item.isId()) return "Chosen: ID " + toQ(item.answer);
  if (item.answer == "BLANK") return QStringLiteral("Chosen: Blank (no answer)");
  if (item.answer == "Z") return QStringLiteral("Chosen: Several marks (counted as several, Z)");
  return (item.isVersion() ? "Chosen: version " : "Chosen: answer ") + toQ(item.answer);
}

// Largest size of a picture in the window; the whole page has a window of its own.
constexpr int kPictureWidth = 760, kPictureHeight = 330;
// Used only for page readings, which get this taller box in place of kPictureHeight.
constexpr int kWholePageHeight = 540;  // a page not read, whole, with the controls below it on a 768-line screen

// Tooltip of each choice button, telling the key that picks the same answer.
QString keyHint(const std::string& answer) {
  if (answer == "BLANK") return QStringLiteral("Key: Space");
  if (answer == "Z") return QStringLiteral("Key: Z (written as Z, as in the answer files)");
  if (answer == "OUT") return QStringLiteral("Or type the ID and the answers, then Enter");
  return "Key: " + toQ(answer);
}

}  // namespace

// Looks beside the executable first, then in ../lib/veltrane, and returns the canonical path of
// the first executable found; when neither is found it returns an empty string.
QString QtPaperRunner::program() {
  const QString here = QCoreApplication::applicationDirPath();
  for (const QString& candidate : {here + "/veltrane-paper", here + "/../lib/veltrane/veltrane-paper"})
    if (QFileInfo(candidate).isExecutable()) return QFileInfo(candidate).canonicalFilePath();
  return {};
}

// A missing program, a failed start, a cancel or a crash leave result.status unset and explain
// themselves in result.err; only a normal exit sets the status.
PaperRunner::Result QtPaperRunner::run(const std::filesystem::path& workingFolder,
                                       const std::vector<std::string>& arguments) {
  Result result;
  const QString paper = program();
  if (paper.isEmpty()) {
    result.err = "The program veltrane-paper is not installed beside " +
                 fromQ(QCoreApplication::applicationDirPath()) + ".";
    return result;
  }
  QProcess process;
  process.setWorkingDirectory(toQ(workingFolder.string()));
  QStringList args;
  for (const auto& a : arguments) args << toQ(a);
  QEventLoop loop;
  // Created only when a line giving the total arrives, and deleted here after the loop, so a run
  // without progress lines never shows a bar.
  QProgressDialog* bar = nullptr;  // shown once the program says how many pages there are
  bool cancelled = false;
  int total = 0;
  QByteArray pending;
  // Appends new output to pending and handles only complete lines, so a line split across two
  // reads waits for its newline; lines that are not progress lines go to result.out.
  auto takeLines = [&] {
    pending += process.readAllStandardOutput();
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const std::string line = pending.left(end).toStdString();
      pending.remove(0, end + 1);
      const auto p = parseProgressLine(line);
      if (!p) {
        result.out.push_back(line);
        continue;
      }
      if (p->total) {
        total = p->number;
        // std::max(1, total) keeps the bar's range non-empty when the program announces zero
        // pages.
        bar = new QProgressDialog(QStringLiteral("Reading the scans..."), QStringLiteral("&Cancel"), 0,
                                  std::max(1, total), parent_);
        bar->setObjectName("ScanProgress");
        bar->setWindowTitle(QStringLiteral("Scan Sheets"));
        bar->setWindowModality(Qt::WindowModal);
        bar->setMinimumDuration(0);
        bar->setAutoClose(false);
        bar->setAutoReset(false);
        bar->setMinimumWidth(380);
        // Cancel kills the process; its finished signal then ends the loop, and the cancelled flag
        // picks the message below.
        QObject::connect(bar, &QProgressDialog::canceled, &process, [&] {
          cancelled = true;
          process.kill();
        });
        bar->show();
      } else if (bar) {
        // The page number is clamped to the bar's range, e.g. page 12 of an announced 10 fills the
        // bar without passing its maximum.
        bar->setValue(std::min(p->number, bar->maximum()));
        bar->setLabelText(QStringLiteral("Read page %1 of %2").arg(p->number).arg(total));
      }
    }
  };
  QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, takeLines);
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  // Only FailedToStart ends the loop here, because after any other error the process still emits
  // finished.
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) loop.quit();
  });
  QApplication::setOverrideCursor(Qt::BusyCursor);
  process.start(paper, args);
  // The loop is skipped when start has already failed synchronously, since neither signal that
  // quits the loop would then arrive.
  if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart) loop.exec();
  QApplication::restoreOverrideCursor();
  // Reads any complete lines still buffered after the process finished.
  takeLines();
  result.err = process.readAllStandardError().toStdString();
  delete bar;
  // Order of the checks: failure to start, then cancel, then crash (with the program's own error
  // text kept below the message), then the exit code of a normal end.
  if (process.error() == QProcess::FailedToStart) {
    result.err = "veltrane-paper cannot be started: " + fromQ(process.errorString());
  } else if (cancelled) {
    result.err = "The scan was stopped.";
  } else if (process.exitStatus() == QProcess::CrashExit) {
    result.err = "veltrane-paper stopped unexpectedly.\n" + result.err;
  } else {
    result.status = process.exitCode();
  }
  return result;
}

// The fixed controls are built once here; the choice buttons change with each reading and are
// rebuilt by showRow.
ReviewWindow::ReviewWindow(ReviewSession& session, QWidget* parent) : QDialog(parent), session_(session) {
  setObjectName("Review");
  setWindowTitle(QStringLiteral("Review the Scanned Sheets"));
  setModal(true);
  where_ = new QLabel(this);
  where_->setObjectName("Where");
  where_->setStyleSheet("font-weight: bold;");
  picture_ = new QLabel(this);
  picture_->setObjectName("Picture");
  picture_->setFrameShape(QFrame::Box);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setMinimumSize(420, 90);
  answer_ = new QLabel(this);
  answer_->setObjectName("Answer");
  answer_->setStyleSheet("font-weight: bold; font-size: 12pt;");
  reading_ = new QLabel(this);
  reading_->setObjectName("Reading");
  reading_->setWordWrap(true);
  buttons_ = new QWidget(this);
  new QHBoxLayout(buttons_);
  buttons_->layout()->setContentsMargins(0, 0, 0, 0);
  idEntry_ = new QLineEdit(this);
  idEntry_->setObjectName("IdEntry");
  idEntry_->setPlaceholderText(QStringLiteral("Type the ID, then Enter"));
  idEntry_->setMaxLength(9);
  left_ = new QLabel(this);
  left_->setObjectName("Left");
  auto* hint = new QLabel(
      QStringLiteral("Keys: the option's letter, Space for Blank, Z for Several; Enter for the next reading, "
                     "Backspace for the previous one; Ctrl+Enter for Done once every reading is decided."),
      this);
  hint->setWordWrap(true);
  hint->setStyleSheet("color: #007000;");

  auto* back = new QPushButton(QStringLiteral("< &Back"), this);
  back->setObjectName("Back");
  auto* next = new QPushButton(QStringLiteral("&Next >"), this);
  next->setObjectName("Next");
  done_ = new QPushButton(QStringLiteral("&Done"), this);
  done_->setObjectName("Done");
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName("Cancel");
  wholePage_ = new QPushButton(QStringLiteral("&Whole Page..."), this);
  wholePage_->setObjectName("WholePage");
  wholePage_->setToolTip(QStringLiteral("The scanned page, large, to read the name and the written ID"));
  connect(wholePage_, &QPushButton::clicked, this, &ReviewWindow::showWholePage);
  // No focus and no auto-default, so Space and Enter reach keyPressEvent instead of clicking
  // whichever button has the focus.
  for (QPushButton* b : {back, next, done_, cancel, wholePage_}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);  // Space and Enter belong to the review
  }
  connect(back, &QPushButton::clicked, this, [this] {
    if (session_.previous()) showRow();
  });
  connect(next, &QPushButton::clicked, this, [this] { onEnter(); });
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* navigation = new QHBoxLayout;
  navigation->addWidget(back);
  navigation->addWidget(next);
  navigation->addWidget(wholePage_);
  navigation->addStretch();
  navigation->addWidget(left_);
  navigation->addStretch();
  navigation->addWidget(done_);
  navigation->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(where_);
  layout->addWidget(picture_);
  layout->addWidget(reading_);
  layout->addWidget(buttons_);
  layout->addWidget(idEntry_);
  layout->addWidget(answer_);
  layout->addWidget(hint);
  layout->addLayout(navigation);
  setMinimumWidth(560);
  // Reads session_.item() at once, so the session must hold at least one reading; review below
  // never opens the window otherwise.
  showRow();
}

void ReviewWindow::showRow() {
  const ReviewItem& item = session_.item();
  QString where = QStringLiteral("Reading %1 of %2: %3, page %4").arg(session_.position() + 1).arg(session_.count())
                      .arg(toQ(item.file)).arg(item.page);
  if (!item.isId() && !item.id.empty()) where += ", ID " + toQ(item.id);
  where_->setText(where + ", " + fieldName(item));
  QPixmap picture;
  if (!item.image.empty() && picture.load(toQ(item.image.string()))) {
    // A row at 1.5 times; a taller picture (the top of the page of an ID)
    // shrunk to fit, so that the window stays on the screen; a page not read
    // is shown whole, as large as the screen allows.
    QPixmap shown = picture.scaledToHeight(picture.height() * 3 / 2, Qt::SmoothTransformation);
    // A page reading always fits 760x540, whatever its size.
    if (item.isPage())
      shown = picture.scaled(kPictureWidth, kWholePageHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else if (shown.width() > kPictureWidth || shown.height() > kPictureHeight)
      shown = picture.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture_->setPixmap(shown);
  } else {
    picture_->setPixmap(QPixmap());
    picture_->setText(QStringLiteral("No picture of this reading"));
  }
  QString reading = "Read as: " + toQ(item.reason);
  if (!item.darkness.empty()) reading += "\nDarkness of each bubble (0 paper, 1 black): " + toQ(item.darkness);
  reading_->setText(reading);

  // The old row's buttons are deleted and new ones made from session_.choices(), since the choices
  // can differ from one reading to the next.
  for (QPushButton* b : choiceButtons_) delete b;
  choiceButtons_.clear();
  for (const std::string& answer : session_.choices()) {
    auto* b = new QPushButton(buttonText(answer), buttons_);
    // The name "Choice_" plus the answer is how chosen() finds the button of the answer chosen.
    b->setObjectName("Choice_" + toQ(answer));
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(keyHint(answer));
    b->setMinimumWidth(answer.size() == 1 ? 44 : 80);
    // The chosen answer stands out: filled, not only pressed in.
    b->setStyleSheet("QPushButton:checked { background-color: #1f5fbf; color: white; font-weight: bold; "
                     "border: 2px solid #0b2f66; border-radius: 3px; padding: 4px; }");
    connect(b, &QPushButton::clicked, this, [this, answer] {
      session_.choose(answer);
      chosen();
    });
    buttons_->layout()->addWidget(b);
    choiceButtons_.push_back(b);
  }
  // ID readings hide the buttons; their answer is typed into the entry instead.
  buttons_->setVisible(!item.isId());
  wholePage_->setVisible(!item.pagePicture.empty());
  idEntry_->setVisible(item.typed());
  idEntry_->setPlaceholderText(item.isPage() ? QStringLiteral("The ID, then the answers: 123456789 ABD-C... (- blank, Z several)")
                                             : QStringLiteral("Type the ID, then Enter"));
  idEntry_->setMaxLength(item.isPage() ? 1000 : 9);
  // An answer of "OUT" is left out of the entry, since it is a choice button, not typed text.
  idEntry_->setText(item.typed() && item.answer != "OUT" ? toQ(item.answer) : QString());
  // The entry takes the focus in a typed reading so keys type into it; otherwise the dialog takes
  // the keys for the letter shortcuts.
  if (item.typed()) idEntry_->setFocus();
  else setFocus();
  chosen();
}

void ReviewWindow::chosen() {
  const ReviewItem& item = session_.item();
  for (QPushButton* b : choiceButtons_) b->setChecked(b->objectName() == "Choice_" + toQ(item.answer));
  answer_->setText(answerWords(item));
  answer_->setStyleSheet(item.answer.empty() ? "font-weight: bold; font-size: 12pt; color: #a05000;"
                                             : "font-weight: bold; font-size: 12pt; color: #1f5fbf;");
  // Done is enabled, and made the default, only when no reading is left undecided.
  const int left = session_.pending();
  left_->setText(left == 0 ? QStringLiteral("All decided: Done (Ctrl+Enter) writes the answer file")
                           : QStringLiteral("%1 of %2 left").arg(left).arg(session_.count()));
  done_->setEnabled(left == 0);
  done_->setDefault(left == 0);
}

void ReviewWindow::onEnter() {
  // Typed text is given to the session first; a rejection beeps and stays on the reading, while an
  // empty entry only moves on.
  if (session_.item().typed() && !idEntry_->text().trimmed().isEmpty()) {
    if (!session_.choose(fromQ(idEntry_->text()))) {
      QApplication::beep();
      return;
    }
    chosen();
  }
  // Never finishes: Done (or Ctrl+Enter) does, so that a decided reading
  // passed over by Enter writes nothing behind the teacher's back.
  if (session_.next()) showRow();
}

// Opens a modal viewer of the current reading's whole scanned page, beeping instead when there is
// no page picture or it cannot be loaded.
void ReviewWindow::showWholePage() {
  const ReviewItem& item = session_.item();
  QPixmap page;
  if (item.pagePicture.empty() || !page.load(toQ(item.pagePicture.string()))) {
    QApplication::beep();
    return;
  }
  QDialog dialog(this);
  dialog.setObjectName("WholePage");
  dialog.setWindowTitle(QStringLiteral("Whole Page: %1, page %2").arg(toQ(item.file)).arg(item.page));
  auto* view = new QLabel(&dialog);
  view->setObjectName("Page");
  auto* area = new ResizingScrollArea(&dialog);
  area->setWidget(view);
  area->setAlignment(Qt::AlignCenter);
  area->setBackgroundRole(QPalette::Dark);
  // zoom is a scale of the scan itself once set; the lambdas below capture it and the page by
  // reference, so they are only used while this function runs.
  double zoom = 0;  // 0: the whole page fits the window
  auto* fit = new QPushButton(QStringLiteral("&Fit"), &dialog);
  auto* zoomIn = new QPushButton(QStringLiteral("Zoom &In"), &dialog);
  auto* zoomOut = new QPushButton(QStringLiteral("Zoom &Out"), &dialog);
  auto* closeButton = new QPushButton(QStringLiteral("&Close"), &dialog);
  closeButton->setDefault(true);
  auto* zoomLabel = new QLabel(&dialog);
  // Leaves 4 pixels of room so the fitted page shows no scroll bars and takes the smaller ratio,
  // e.g. room 800x900 for a 2480x3508 page gives min(0.323, 0.257), about 26 %.
  auto fittedScale = [&] {
    const QSize room = area->viewport()->size() - QSize(4, 4);
    return std::min(static_cast<double>(room.width()) / page.width(), static_cast<double>(room.height()) / page.height());
  };
  auto showPage = [&] {
    const double scale = zoom > 0 ? zoom : fittedScale();
    view->setPixmap(page.scaled(page.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    view->resize(view->pixmap().size());
    zoomLabel->setText(QStringLiteral("%1 % of the scan").arg(qRound(scale * 100)));
  };
  connect(fit, &QPushButton::clicked, &dialog, [&] { zoom = 0; showPage(); });
  // Zoom In multiplies the current scale by 1.5 up to 2.0, e.g. 0.26 to 0.39; Zoom Out divides by
  // 1.5 down to 0.1, starting from the fitted scale when in Fit mode.
  connect(zoomIn, &QPushButton::clicked, &dialog, [&] { zoom = std::min(2.0, (zoom > 0 ? zoom : fittedScale()) * 1.5); showPage(); });
  connect(zoomOut, &QPushButton::clicked, &dialog, [&] { zoom = std::max(0.1, (zoom > 0 ? zoom : fittedScale()) / 1.5); showPage(); });
  connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(fit);
  row->addWidget(zoomIn);
  row->addWidget(zoomOut);
  row->addWidget(zoomLabel);
  row->addStretch();
  row->addWidget(closeButton);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(area, 1);
  layout->addLayout(row);
  // Most of the screen: the page is tall.
  const QRect desk = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  // Up to 900 pixels wide and nearly the full height; 1024x768 stands in when the window has no
  // screen.
  dialog.resize(std::min(900, desk.width() - 60), desk.height() - 80);
  layout->activate();  // the scroll area takes its size before the page is fitted to it
  showPage();
  // Set only after the first showPage, and refits only in Fit mode, so a chosen zoom survives
  // resizing; cleared once exec returns, as it refers to this function's locals.
  area->resized = [&] {
    if (zoom == 0) showPage();
  };
  dialog.exec();
  area->resized = nullptr;
}

void ReviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Ctrl+Enter accepts only when no reading is pending; otherwise it beeps and the review goes
      // on.
      if (event->modifiers() & Qt::ControlModifier) {
        if (session_.pending() == 0) accept();
        else QApplication::beep();
        return;
      }
      onEnter();
      return;
    case Qt::Key_Backspace:
      // In a typed reading Backspace is not navigation; it passes to the dialog's default
      // handling.
      if (session_.item().typed()) break;
      if (session_.previous()) showRow();
      return;
    default:
      break;
  }
  const QString text = event->text();
  // A single printable ASCII character is left to session_.key to judge, e.g. an option letter, a
  // space or Z; a key the session refuses beeps.
  if (!session_.item().typed() && text.size() == 1 && text[0].unicode() < 128 && text[0].isPrint()) {
    if (session_.key(static_cast<char>(text[0].unicode()))) chosen();
    else QApplication::beep();
    return;
  }
  // Everything else, such as Esc, keeps the dialog's default handling.
  QDialog::keyPressEvent(event);
}

// Starts at 40 questions, 5 choices and 9 ID digits; 0 digits shows as "no ID".
std::optional<SheetRequest> askSheetRequest(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("PrintSheets");
  dialog.setWindowTitle(QStringLiteral("Print Sheets"));
  auto* questions = new QSpinBox(&dialog);
  questions->setObjectName("Questions");
  questions->setRange(1, 200);
  questions->setValue(40);
  auto* choices = new QSpinBox(&dialog);
  choices->setObjectName("Choices");
  choices->setRange(2, 10);
  choices->setValue(5);
  auto* idDigits = new QSpinBox(&dialog);
  idDigits->setObjectName("IdDigits");
  idDigits->setRange(0, 9);
  idDigits->setValue(9);
  idDigits->setSpecialValueText(QStringLiteral("no ID"));
  idDigits->setSuffix(QStringLiteral(" digits"));
  auto* paper = new QComboBox(&dialog);
  paper->setObjectName("Paper");
  paper->addItems({QStringLiteral("A4"), QStringLiteral("US Letter")});
  auto* title = new QLineEdit(&dialog);
  title->setObjectName("Title");
  title->setMinimumWidth(280);
  title->setPlaceholderText(QStringLiteral("Science Quiz 3"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Questions:"), questions);
  form->addRow(QStringLiteral("&Choices per question:"), choices);
  form->addRow(QStringLiteral("Student &ID:"), idDigits);
  form->addRow(QStringLiteral("&Paper:"), paper);
  form->addRow(QStringLiteral("&Title:"), title);
  auto* note = new QLabel(QStringLiteral("The sheet (a PDF) goes to RESULTS and opens for printing.  Its title names "
                                         "the answer file when the filled sheets are scanned."),
                          &dialog);
  note->setWordWrap(true);
  note->setStyleSheet("color: #007000;");
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(box);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The last field is true for US Letter, the second paper entry.
  return SheetRequest{questions->value(), choices->value(), fromQ(title->text()), idDigits->value(),
                      paper->currentIndex() == 1};
}

bool QtScanWindows::review(ReviewSession& session) {
  // With nothing to review the scan counts as accepted, and no window opens.
  if (session.count() == 0) return true;
  ReviewWindow window(session, parent_);
  return window.exec() == QDialog::Accepted;
}

// Default factories and choosers used by the program; tests assign their own in their place.
std::function<std::unique_ptr<PaperRunner>(QWidget*)> makePaperRunner = [](QWidget* parent) {
  return std::make_unique<QtPaperRunner>(parent);
};
std::function<std::unique_ptr<ScanWindows>(QWidget*)> makeScanWindows = [](QWidget* parent) {
  return std::make_unique<QtScanWindows>(parent);
};
std::function<std::unique_ptr<ProgramStarter>()> makeSheetOpener = [] { return std::make_unique<SpawnStarter>(); };
std::function<QStringList(QWidget*, const QString&)> chooseScanFiles = [](QWidget* parent, const QString& filter) {
  return QFileDialog::getOpenFileNames(parent, QStringLiteral("Scan Sheets: Choose the Scans"), QString(), filter);
};
std::function<QString(QWidget*)> chooseScanFolder = [](QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent, QStringLiteral("Scan Sheets: Choose a Folder of Scans"));
};
std::function<std::optional<SheetRequest>(QWidget*)> chooseSheetRequest = askSheetRequest;

}  // namespace veltrane::qt
