// The modal windows of the desktop program, opened over the main window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/desktop.h"

namespace veltrane::qt {

class QtWindows : public Windows {
public:
  void help() override;
  void options(OptionsDialog& dialog) override;
  void answerPath(AnswerPathDialog& dialog) override;
  void referencePath(ReferencePathDialog& dialog) override;
  // Opens a ReportViewer on the file; it closes and deletes itself.
  bool viewFile(const std::filesystem::path& file) override;
  // Opens the results view, replacing one that is open; it deletes itself when closed.
  bool showResults(const ResultsView& view) override;

  // The window the dialogs open over (none before the main window shows).
  QWidget* parent = nullptr;
  // Whose regrade actions the results view offers (none: it only shows).
  Desktop* desktop = nullptr;
  // The viewer opened last (null once it is closed).
  QPointer<QWidget> lastViewer;
  // The results view while it is open.
  QPointer<QWidget> results;
};

}  // namespace veltrane::qt
