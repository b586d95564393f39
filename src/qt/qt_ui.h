// The Ui of the desktop program: message boxes with icons, buttons and default
// buttons, the input box, the Analysis Monitor, the busy pointer and the beep.
#pragma once

#include <functional>
#include <memory>

#include "core/ui.h"
#include "qt/monitor_window.h"

namespace veltrane::qt {

class QtUi : public Ui {
public:
  QtUi();
  ~QtUi() override;

  Answer message(const std::string& title, const std::string& text, Icon icon, Buttons buttons,
                 Answer defaultAnswer) override;
  using Ui::message;
  std::optional<std::string> input(const std::string& title, const std::string& prompt,
                                   const std::string& defaultText) override;
  void monitorShow() override;
  void monitorSetLine(int line, const std::string& text) override;
  void monitorClose() override;
  // The pointer has one state, like a screen-wide setting: on twice is on,
  // one off ends it.
  void busy(bool on) override;
  void beep() override;
  void refreshResultsList() override {
    if (onRefreshResults) onRefreshResults();
  }

  MonitorWindow& monitor() { return *monitor_; }
  std::function<void()> onRefreshResults;

private:
  std::unique_ptr<MonitorWindow> monitor_;
  bool busy_ = false;
};

}  // namespace veltrane::qt
