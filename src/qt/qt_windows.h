// The modal windows of the desktop program, opened over the main window.
#pragma once

#include <QWidget>

#include "app/desktop.h"

namespace veltrane::qt {

class QtWindows : public Windows {
public:
  void help() override;
  void options(OptionsDialog& dialog) override;
  void answerPath(AnswerPathDialog& dialog) override;
  void referencePath(ReferencePathDialog& dialog) override;

  // The window the dialogs open over (none before the main window shows).
  QWidget* parent = nullptr;
};

}  // namespace veltrane::qt
