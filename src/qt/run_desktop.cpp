// The desktop program: the Qt application around Desktop.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <filesystem>
#include <vector>
#include <iostream>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "app/desktop.h"
#include "app/menu_folder.h"
#include "app/program_starter.h"
#include "core/program_end.h"
#include "core/trash.h"
#include "qt/main_window.h"
#include "qt/qt_text.h"
#include "qt/qt_ui.h"
#include "qt/qt_windows.h"

namespace veltrane {

// Builds the Qt application around Desktop and returns its exit code: 2 when the folder cannot be
// resolved, or is missing and not made; the ProgramEnd code when startUp ends the program;
// otherwise whatever the event loop returns.
int runDesktop(int argc, char** argv, const std::filesystem::path& folderArgument,
               const std::vector<std::filesystem::path>& filesToBringIn) {
  namespace fs = std::filesystem;
  QApplication app(argc, argv);
  app.setApplicationName(kProgramName);
  app.setOrganizationName(kProgramName);
  QSettings settings;
  bool fromMenu = false;
  // kMenuArgument anywhere after argv[0] marks a start from the application menu, and
  // folderArgument is then not used.
  for (int i = 1; i < argc; ++i) fromMenu = fromMenu || std::string(argv[i]) == kMenuArgument;
  std::error_code ec;
  // From the application menu: the folder used last, or ~/Veltrane.
  const fs::path chosen =
      fromMenu ? menuFolder(qt::fromQ(settings.value("programFolder").toString()), qt::fromQ(QDir::homePath()))
               : folderArgument;
  fs::path folder = fs::absolute(chosen, ec).lexically_normal();
  // A path given with a trailing separator keeps an empty filename after normalizing, e.g.
  // "/home/t/Quiz/"; taking parent_path gives "/home/t/Quiz", while a bare root such as "/" has no
  // relative path and stays.
  if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
  if (ec) {
    std::cerr << "veltrane: no folder '" << folderArgument.string() << "'\n";
    return 2;
  }
  if (!fs::is_directory(folder, ec)) {
    // A folder named on the command line that is not there yet: offered to be made.
    qt::QtUi askingUi;
    // A start from the menu is never offered a new folder; a folder named on the command line is
    // made only if the teacher agrees, and a refusal also returns 2.
    if (fromMenu || !offerToCreateFolder(folder, askingUi, std::cerr)) {
      if (fromMenu) std::cerr << "veltrane: no folder '" << folder.string() << "'\n";
      return 2;
    }
  }
  // The command line the converter starts the program with; "--folder DIR" is ours, not the user's.
  std::string commandLine;
  // Only kRestartArgument is passed on to startUp; every other argument is left out of
  // commandLine.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == kRestartArgument) commandLine = kRestartArgument;
  // Stored only once the folder exists, so the next start from the menu reopens it.
  settings.setValue("programFolder", qt::toQ(folder.string()));

  SpawnStarter starter;
  qt::QtUi ui;
  qt::QtWindows windows;
  Desktop desktop(AppFolder(folder), ui, starter, windows);
  desktop.moveToTrash = [](const fs::path& file) { return moveToTrash(file); };
  qt::MainWindow window(desktop);
  // A results refresh asked for by the UI reloads Desktop's list and then redraws the main window;
  // the reference captures stay valid because app.exec runs inside this function.
  ui.onRefreshResults = [&] {
    desktop.refreshResultsList();
    window.sync();
  };
  // A ProgramEnd thrown during start-up returns its code before the window is placed or shown.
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
  windows.desktop = &desktop;
  // programEnded(code) leaves the event loop, so app.exec below returns that code.
  QObject::connect(&window, &qt::MainWindow::programEnded, &app, [&app](int code) { app.exit(code); });
  window.show();
  // Files named at start are brought in after the window is shown, and the window is synced again
  // to show them.
  if (!filesToBringIn.empty()) {
    desktop.dropFiles(filesToBringIn);
    window.sync();
  }
  return app.exec();
}

}  // namespace veltrane
