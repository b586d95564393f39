// Help1: nine topic strips and the text of the chosen topic.
#pragma once

#include <QDialog>
#include <QLabel>
#include <array>

namespace veltrane::qt {

class HelpWindow : public QDialog {
  Q_OBJECT
public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows topic 1..9 in Label10.
  void showTopic(int topic);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::array<QLabel*, 10> strips_{};  // 1..9
  QLabel* text_ = nullptr;            // Label10
  int shown_ = 1;                     // the topic in Label10
};

}  // namespace veltrane::qt
