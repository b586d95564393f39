// Clp2, the Analysis Monitor: six centred bold lines that the pipeline writes
// while a run works. The user cannot close it.
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>

namespace veltrane::qt {

class MonitorWindow : public QWidget {
  Q_OBJECT
public:
  explicit MonitorWindow(QWidget* parent = nullptr);
  // Sets line 0..5 and paints it at once: the run does not return to the
  // event loop until it ends.
  void setLine(int line, const QString& text);
  QString line(int line) const;

private:
  std::array<QLabel*, 6> lines_{};
};

}  // namespace veltrane::qt
