// The one door through which the analysis talks to the user: message boxes,
// the input box, the Analysis Monitor, the busy pointer, the beep and the
// refresh of the main window's lists. Implementations: the Qt one (src/qt),
// ConsoleUi for `veltrane process`, and the tests' ScriptedUi (tests/support).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

class Ui {
public:
  virtual ~Ui() = default;

  // A modal message box. `defaultAnswer` is the button that Enter presses;
  // a non-interactive Ui answers with it. Callers pick it so that the
  // default lets a run go on, except in retry loops, where it stops.
  virtual Answer message(const std::string& title, const std::string& text, Icon icon,
                         Buttons buttons, Answer defaultAnswer) = 0;
  Answer message(const std::string& title, const std::string& text, Icon icon) {
    return message(title, text, icon, Buttons::Ok, Answer::Ok);
  }

  // The input box; nullopt on Cancel.
  virtual std::optional<std::string> input(const std::string& title, const std::string& prompt,
                                           const std::string& defaultText) = 0;

  // The Analysis Monitor (six lines, 0..5). Each set repaints at once.
  virtual void monitorShow() = 0;
  virtual void monitorSetLine(int line, const std::string& text) = 0;
  virtual void monitorClose() = 0;

  virtual void busy(bool on) = 0;
  virtual void beep() = 0;
  // The results list (box 3) of the main window shows the RESULTS folder afresh.
  virtual void refreshResultsList() = 0;
};

// A Ui without a window: no monitor, no busy cursor, no beep, no results
// list. Headless Uis say only how they answer messages and input boxes.
class WindowlessUi : public Ui {
public:
  void monitorShow() override {}
  void monitorSetLine(int, const std::string&) override {}
  void monitorClose() override {}
  void busy(bool) override {}
  void beep() override {}
  void refreshResultsList() override {}
};

// For `veltrane process`: every message goes to stderr as "title: text";
// a question takes its default answer; an input box is cancelled.
class ConsoleUi : public WindowlessUi {
public:
  Answer message(const std::string& title, const std::string& text, Icon icon, Buttons buttons,
                 Answer defaultAnswer) override;
  using Ui::message;
  std::optional<std::string> input(const std::string& title, const std::string& prompt,
                                   const std::string& defaultText) override;
};

}  // namespace veltrane
