#include "qt/qt_windows.h"

#include "qt/help_window.h"
#include "qt/options_window.h"
#include "qt/path_windows.h"

namespace veltrane::qt {

void QtWindows::help() {
  HelpWindow window(parent);
  window.exec();
}

void QtWindows::options(OptionsDialog& dialog) {
  OptionsWindow window(dialog, parent);
  window.exec();
}

void QtWindows::answerPath(AnswerPathDialog& dialog) {
  AnswerPathWindow window(dialog, parent);
  window.exec();
}

void QtWindows::referencePath(ReferencePathDialog& dialog) {
  ReferencePathWindow window(dialog, parent);
  window.exec();
}

}  // namespace veltrane::qt
