// The desktop program: the Qt application around Desktop.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <filesystem>
#include <iostream>

#include "app/desktop.h"
#include "app/program_starter.h"
#include "core/program_end.h"
#include "qt/main_window.h"
#include "qt/qt_ui.h"
#include "qt/qt_windows.h"

namespace veltrane {

int runDesktop(int argc, char** argv, const std::filesystem::path& folderArgument) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = fs::absolute(folderArgument, ec).lexically_normal();
  if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
  if (ec || !fs::is_directory(folder, ec)) {
    std::cerr << "veltrane: no folder '" << folderArgument.string() << "'\n";
    return 2;
  }
  // The command line the converter starts the program with; "--folder DIR" is ours, not the user's.
  std::string commandLine;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == kRestartArgument) commandLine = kRestartArgument;

  QApplication app(argc, argv);
  app.setApplicationName(kProgramName);
  SpawnStarter starter;
  qt::QtUi ui;
  qt::QtWindows windows;
  Desktop desktop(AppFolder(folder), ui, starter, windows);
  qt::MainWindow window(desktop);
  ui.onRefreshResults = [&] {
    desktop.refreshResultsList();
    window.sync();
  };
  try {
    desktop.startUp(commandLine);
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  window.sync();
  window.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
  windows.parent = &window;
  QObject::connect(&window, &qt::MainWindow::programEnded, &app, [&app](int code) { app.exit(code); });
  window.show();
  return app.exec();
}

}  // namespace veltrane
