// Mtf1, the main window. It shows Desktop::state and hands every event to
// Desktop: read the controls, call the core, show the result.
#pragma once

#include <QFileSystemWatcher>
#include <QLabel>
#include <QMimeData>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/desktop.h"

namespace veltrane::qt {

class StudentsWindow;
class BankWindow;

class MainWindow : public QWidget {
  Q_OBJECT
public:
  explicit MainWindow(Desktop& desktop, QWidget* parent = nullptr);

  // Shows the state of the desktop in the controls.
  void sync();
  // F6: the Students window (roster, topics, slips), replacing one that is open.
  StudentsWindow* openStudents();
  // F9 or Bank > Bank window: the item bank, replacing a Bank window that is open.
  BankWindow* openBank();
  // The window opens at its least size; the user makes it larger.
  QSize sizeHint() const override { return minimumSizeHint(); }

signals:
  // A command ended the program (ProgramEnd); the application quits with code.
  void programEnded(int code);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Runs a handler of the core; ends the program on ProgramEnd and shows the
  // state afterwards.
  void run(const std::function<void()>& handler);
  bool functionKey(int key);
  void answersSelectionChanged();
  // The labels under the boxes, shortened in the middle to their widths.
  void elideLabels();
  // Enter in a list: the selected current entry opens as on a double click.
  void openCurrent(QListWidget* list);
  void foldersChanged();
  static std::vector<std::filesystem::path> droppedFiles(const QMimeData* data);

  Desktop& desktop_;
  QListWidget* file1_ = nullptr;
  QListWidget* list1_ = nullptr;
  QListWidget* file2_ = nullptr;
  QLabel* picture1_ = nullptr;
  QLabel* label7_ = nullptr;
  std::array<QLabel*, 14> labels_{};  // by control index; only 8..13 are path/information labels
  std::array<QPushButton*, 7> commands_{};
  QCheckBox* recordInBank_ = nullptr;  // Desktop::recordInBank
  QAction* recordAction_ = nullptr;    // the same, in the Bank menu
  bool syncing_ = false;
  bool running_ = false;         // a handler of the core is at work
  bool refreshPending_ = false;  // a folder changed meanwhile
  QFileSystemWatcher watcher_;   // ANSWERS and RESULTS
  QPointer<QWidget> students_;   // the Students window while it is open
  QPointer<QWidget> bank_;       // the Bank window while it is open
};

}  // namespace veltrane::qt
