#include "qt/qt_ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWindow>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>

#include "qt/qt_text.h"

namespace veltrane::qt {

QtUi::QtUi() : monitor_(std::make_unique<MonitorWindow>()) {}

QtUi::~QtUi() {
  // Not through the virtual busy(): a destructor must not dispatch.
  if (busy_) QApplication::restoreOverrideCursor();
}

Answer QtUi::message(const std::string& title, const std::string& text, Icon icon, Buttons buttons,
                     Answer defaultAnswer) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(toQ(title));
  box.setText(toQ(text));
  box.setTextFormat(Qt::PlainText);
  switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
  }
  QMessageBox::StandardButton yesOrOk = QMessageBox::Ok;
  QMessageBox::StandardButton noOrCancel = QMessageBox::NoButton;
  if (buttons == Buttons::OkCancel) noOrCancel = QMessageBox::Cancel;
  if (buttons == Buttons::YesNo) {
    yesOrOk = QMessageBox::Yes;
    noOrCancel = QMessageBox::No;
  }
  box.setStandardButtons(noOrCancel == QMessageBox::NoButton ? yesOrOk : (yesOrOk | noOrCancel));
  const bool defaultIsSecond = defaultAnswer == Answer::Cancel || defaultAnswer == Answer::No;
  box.setDefaultButton(defaultIsSecond && noOrCancel != QMessageBox::NoButton ? noOrCancel : yesOrOk);
  if (noOrCancel != QMessageBox::NoButton) box.setEscapeButton(noOrCancel);

  // A busy pointer would hide that the program waits for the user.
  const bool wasBusy = busy_;
  busy(false);
  const int pressed = box.exec();
  if (wasBusy) busy(true);

  switch (pressed) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return noOrCancel == QMessageBox::NoButton ? Answer::Ok : (buttons == Buttons::YesNo ? Answer::No : Answer::Cancel);
  }
}

std::optional<std::string> QtUi::input(const std::string& title, const std::string& prompt,
                                       const std::string& defaultText) {
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("InputBox");
  dialog.setWindowTitle(toQ(title));
  dialog.setLabelText(toQ(prompt));
  dialog.setTextValue(toQ(defaultText));
  // A long prompt (the Keep prompt holds the program folder) wraps: the box
  // keeps a width that fits any screen from 1024x768 up.
  if (auto* label = dialog.findChild<QLabel*>()) {
    label->setWordWrap(true);
    label->setMinimumWidth(440);
  }
  dialog.setMinimumWidth(480);
  dialog.setMaximumWidth(640);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return fromQ(dialog.textValue());
}

void QtUi::monitorShow() {
  if (!monitor_->isVisible()) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
      monitor_->move(screen->availableGeometry().center() - monitor_->rect().center());
    monitor_->show();
    monitor_->raise();
    // Map and paint it now: the run keeps the event loop busy until it ends,
    // and lines painted before the window system has mapped the window are
    // lost. A window manager maps it within a few event rounds; 2 s at most.
    QElapsedTimer waited;
    waited.start();
    while (!(monitor_->windowHandle() && monitor_->windowHandle()->isExposed()) && waited.elapsed() < 2000)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    monitor_->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

void QtUi::monitorSetLine(int line, const std::string& text) {
  // A line written means a run is at work: the reliability optimisation
  // writes its scan lines before the six stages show the monitor.
  if (!monitor_->isVisible()) monitorShow();
  monitor_->setLine(line, toQ(text));
}

void QtUi::monitorClose() { monitor_->hide(); }

void QtUi::busy(bool on) {
  if (on == busy_) return;
  busy_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void QtUi::beep() { QApplication::beep(); }

}  // namespace veltrane::qt
