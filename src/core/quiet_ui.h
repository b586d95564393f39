// A Ui for steps run without a window or a question to ask: every question
// takes its default answer, an input box its default text, and messages go to
// `err` as "title: text" (nowhere when `err` is null). No monitor, no beep.
#pragma once

#include <ostream>

#include "core/ui.h"

namespace veltrane {

class QuietUi : public WindowlessUi {
public:
  explicit QuietUi(std::ostream* err = nullptr) : err_(err) {}
  Answer message(const std::string& title, const std::string& text, Icon, Buttons, Answer defaultAnswer) override {
    if (err_) *err_ << title << ": " << text << "\n";
    return defaultAnswer;
  }
  using Ui::message;
  std::optional<std::string> input(const std::string&, const std::string&, const std::string& text) override {
    return text;
  }

private:
  std::ostream* err_;
};

}  // namespace veltrane
