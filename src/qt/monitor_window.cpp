#include "qt/monitor_window.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace veltrane::qt {

MonitorWindow::MonitorWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("Clp2");
  setWindowTitle("Analysis Monitor");
  auto* layout = new QVBoxLayout(this);
  QFont bold = font();
  bold.setBold(true);
  for (int i = 0; i < 6; ++i) {
    auto* label = new QLabel(i == 0 ? QStringLiteral("Label1") : QString::number(i + 1), this);
    label->setObjectName(QStringLiteral("Label1_%1").arg(i));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(bold);
    label->setMinimumWidth(520);
    layout->addWidget(label);
    lines_[static_cast<std::size_t>(i)] = label;
  }
  setFixedSize(sizeHint());
}

void MonitorWindow::setLine(int line, const QString& text) {
  if (line < 0 || line > 5) return;
  QLabel* label = lines_[static_cast<std::size_t>(line)];
  label->setText(text);
  if (!isVisible()) return;
  // The run does not return to the event loop until it ends: paint the line
  // now, and let the window system's expose events through so that a monitor
  // uncovered or mapped late is painted too (clicks and keys wait).
  label->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString MonitorWindow::line(int line) const {
  return line < 0 || line > 5 ? QString() : lines_[static_cast<std::size_t>(line)]->text();
}

}  // namespace veltrane::qt
