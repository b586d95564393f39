/*
 * Connects the program's Windows calls to Qt widgets. Help, options and the two path dialogs each
 * run modally over `parent` until the user closes them. The report viewer and the results view
 * open as non-modal windows that delete themselves, and they are tracked through QPointer fields
 * that become null once their widgets are gone.
 */
#include "qt/qt_windows.h"

#include "qt/help_window.h"
#include "qt/options_window.h"
#include "qt/path_windows.h"
#include "qt/qt_text.h"
#include "qt/report_viewer.h"
#include "qt/results_window.h"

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

bool QtWindows::viewFile(const std::filesystem::path& file) {
  // No parent: the viewer is a window of its own that may outlive a dialog.
  auto* viewer = new ReportViewer(toQ(file.string()));
  viewer->show();
  viewer->raise();
  lastViewer = viewer;
  return true;
}

bool QtWindows::showResults(const ResultsView& view) {
  // Closing the open results view first keeps only one on screen; its finished() handler deletes
  // it later, which clears the pointer.
  if (results) results->close();
  auto* window = new ResultsWindow(view, desktop, parent);
  window->show();
  window->raise();
  window->activateWindow();
  results = window;
  return true;
}

}  // namespace veltrane::qt
