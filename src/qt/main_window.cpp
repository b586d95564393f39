/*
 * Builds the three-box main window over a Desktop and keeps it a mirror of Desktop::state. Each
 * user event, whether a click, a selection change, a button, a function key, Enter, a file drop or
 * a change in a watched folder, goes through run. run calls the Desktop, turns ProgramEnd into
 * programEnded and any other exception into an error message, then calls sync to redraw the
 * controls. sync sets syncing_ while it writes selections, so that the selection handlers do not
 * send those writes back to the Desktop. running_ and refreshPending_ hold back folder refreshes
 * that arrive during a handler until the outermost run ends.
 */
#include "qt/main_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "app/paper_commands.h"
#include "core/program_end.h"
#include "qt/bank_window.h"
#include "qt/qt_text.h"
#include "qt/students_window.h"

namespace veltrane::qt {

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// Only the answer list is built with ExtendedSelection, so several answer files can be chosen at
// once; the reference and results lists hold one choice each.
QListWidget* makeList(QWidget* parent, const char* name, QAbstractItemView::SelectionMode mode) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setSelectionMode(mode);
  // The size of the first windows is the least; a larger window gives the lists the room.
  list->setMinimumSize(220, 200);
  list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The list with the keyboard focus and its current entry stand out: Enter opens that entry.
  list->setStyleSheet(
      "QListWidget { border: 2px solid #c8c8c8; }"
      "QListWidget:focus { border: 2px solid #2a62c9; }"
      "QListWidget::item:selected { background: #c4d6f2; color: #000000; }"
      "QListWidget::item:focus { border: 1px dashed #1a1a1a; }"
      "QListWidget::item:selected:focus { background: #2a62c9; color: #ffffff; }");
  return list;
}

// Replaces the entries only when they changed, so that a refresh keeps the
// scroll position and the current entry.
void setEntries(QListWidget* list, const std::vector<std::string>& names) {
  // A list that already shows the same names in the same order is left alone. For example, a list
  // showing "a","b" with names {"a","b"} returns here untouched, while a different count makes
  // same false before the loop.
  bool same = list->count() == static_cast<int>(names.size());
  for (int i = 0; same && i < list->count(); ++i) same = list->item(i)->text() == toQ(names[static_cast<std::size_t>(i)]);
  if (same) return;
  // clear drops the current row and the selection; sync sets them again from the state right after
  // this call.
  list->clear();
  for (const auto& n : names) list->addItem(toQ(n));
}

}  // namespace

MainWindow::MainWindow(Desktop& desktop, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      desktop_(desktop) {
  setObjectName("Mtf1");
  auto* grid = new QGridLayout;
  // Row 0 holds the headings in columns 0, 2 and 4, row 1 holds the lists with "+" and "=" between
  // them, and rows 2 and 3 hold the path and information labels.
  grid->addWidget(makeLabel(this, "Label1", "   (1) Answer Files     (.ans)"), 0, 0);
  grid->addWidget(makeLabel(this, "Label4", "+"), 1, 1, Qt::AlignCenter);
  grid->addWidget(makeLabel(this, "Label3", "      (2) Reference Files     (.iai)"), 0, 2);
  grid->addWidget(makeLabel(this, "Label6", "="), 1, 3, Qt::AlignCenter);
  grid->addWidget(makeLabel(this, "Label5", "        Score Results          (F1=Help)"), 0, 4);
  file1_ = makeList(this, "File1", QAbstractItemView::ExtendedSelection);
  list1_ = makeList(this, "List1", QAbstractItemView::SingleSelection);
  file2_ = makeList(this, "File2", QAbstractItemView::SingleSelection);
  grid->addWidget(file1_, 1, 0);
  grid->addWidget(list1_, 1, 2);
  grid->addWidget(file2_, 1, 4);
  const char* names[] = {"Label8", "Label9", "Label10", "Label11", "Label12", "Label13"};
  for (int i = 0; i < 6; ++i) {
    QLabel* label = makeLabel(this, names[i], QString());
    // One line each, whatever the path: a long one is shortened in the middle
    // to the label's width (the whole of it in the tooltip) and never resizes the window.
    label->setMinimumWidth(220);
    // With an Ignored horizontal policy the label's text never widens the column; elideLabels fits
    // the text to whatever width the layout gives.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setWordWrap(false);
    labels_[static_cast<std::size_t>(8 + i)] = label;
    // i / 2 picks the column pair (answers, references, results) and i % 2 the row (path on 2,
    // information on 3). For example, i = 3 gives Label11 in row 3, column 2, which elideLabels
    // fills with referenceInfo.
    grid->addWidget(label, 2 + i % 2, (i / 2) * 2);
  }

  // Only the list columns stretch, so the "+" and "=" columns stay narrow and row 1 takes any
  // extra height.
  for (int column : {0, 2, 4}) grid->setColumnStretch(column, 1);
  grid->setRowStretch(1, 1);

  picture1_ = makeLabel(this, "Picture1", QString());
  picture1_->setStyleSheet("background-color: #b8f0b8; padding: 4px;");
  picture1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picture1_->setWordWrap(true);
  picture1_->setMinimumHeight(70);
  // Hidden until sync shows it according to messageAreaVisible.
  picture1_->hide();
  label7_ = makeLabel(this, "Label7", QString());
  label7_->setStyleSheet("background-color: #b8f0b8; padding: 4px;");
  label7_->setWordWrap(true);

  auto* buttons = new QHBoxLayout;
  // Each pair holds the slot in commands_ and a caption; the array order is the left-to-right
  // order on screen. So commands_[0] is Process even though it is the third button shown, and the
  // click handlers below go by slot.
  const std::pair<int, const char*> order[] = {{2, "Load &Ans"}, {1, "Load &Ref"}, {0, "(3) &Process"},
                                               {5, "&Keep"},     {3, "&Delete"},   {4, "E&xit"},
                                               {6, "&Select"}};
  for (const auto& [index, caption] : order) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QStringLiteral("Command1_%1").arg(index));
    commands_[static_cast<std::size_t>(index)] = button;
    buttons->addWidget(button);
  }
  commands_[6]->hide();
  // After Process the run goes into the item bank (on when the folder has a bank).
  recordInBank_ = new QCheckBox("Record &in the bank", this);
  recordInBank_->setObjectName("RecordInBank");
  recordInBank_->setToolTip("After Process, the run's statistics are recorded in the item bank (F9 shows it)");
  buttons->addWidget(recordInBank_);

  // The stored caption "F2=View && Edit" shows one "&"; a QLabel shows text as it is.
  auto* keys = makeLabel(this, "Label2", "F1=Help      F2=View & Edit      F3=Results      F5=Custom      F6=Students      F7=About      F8=Support      F9=Bank");
  keys->setStyleSheet("background-color: #a0f0f0; padding: 2px;");

  auto* menuBar = new QMenuBar(this);
  QMenu* bankMenu = menuBar->addMenu("&Bank");
  QAction* bankWindow = bankMenu->addAction("Bank &window...");
  bankWindow->setObjectName("Action_BankWindow");
  bankWindow->setShortcut(QKeySequence(Qt::Key_F9));
  // F9 itself reaches the window through functionKey, whatever has the focus.
  bankWindow->setShortcutContext(Qt::WidgetShortcut);
  connect(bankWindow, &QAction::triggered, this, [this] { openBank(); });
  recordAction_ = bankMenu->addAction("&Record each Process run in the bank");
  recordAction_->setObjectName("Action_RecordInBank");
  recordAction_->setCheckable(true);
  connect(recordAction_, &QAction::toggled, recordInBank_, &QCheckBox::setChecked);
  // Two-way link: the menu action sets the box, and the box writes Desktop::recordInBank and
  // updates the action with its signals blocked, so the action's toggled signal does not loop back
  // into the box.
  connect(recordInBank_, &QCheckBox::toggled, this, [this](bool on) {
    desktop_.recordInBank = on;
    const QSignalBlocker quiet(recordAction_);
    recordAction_->setChecked(on);
  });

  auto* outer = new QVBoxLayout(this);
  outer->setMenuBar(menuBar);
  outer->addLayout(grid, 1);
  outer->addWidget(picture1_);
  outer->addWidget(label7_);
  outer->addLayout(buttons);
  outer->addWidget(keys);

  // Selections, not the current entry, stand for clicks: a list that gets the
  // focus makes its first entry current without the user choosing it.
  connect(file1_, &QListWidget::itemSelectionChanged, this, [this] { answersSelectionChanged(); });
  // A double click passes the row of the clicked item itself, not the current row.
  connect(file1_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { run([&] { desktop_.answerDoubleClicked(file1_->row(item)); }); });
  // Acts only when the current row is also selected, and not while sync is writing the list.
  connect(list1_, &QListWidget::itemSelectionChanged, this, [this] {
    const int row = list1_->currentRow();
    if (!syncing_ && row >= 0 && list1_->item(row)->isSelected()) run([&] { desktop_.referenceClicked(row); });
  });
  connect(list1_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { run([&] { desktop_.referenceDoubleClicked(list1_->row(item)); }); });
  connect(file2_, &QListWidget::itemSelectionChanged, this, [this] {
    const int row = file2_->currentRow();
    if (!syncing_ && row >= 0 && file2_->item(row)->isSelected()) run([&] { desktop_.resultsClicked(row); });
  });
  connect(file2_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { run([&] { desktop_.resultsDoubleClicked(file2_->row(item)); }); });

  // Each button goes through run, so errors and program end are handled and the window shows the
  // new state afterwards.
  connect(commands_[0], &QPushButton::clicked, this, [this] { run([&] { desktop_.process(); }); });
  connect(commands_[1], &QPushButton::clicked, this, [this] { run([&] { desktop_.loadReference(); }); });
  connect(commands_[2], &QPushButton::clicked, this, [this] { run([&] { desktop_.loadAnswers(); }); });
  connect(commands_[3], &QPushButton::clicked, this, [this] { run([&] { desktop_.deleteResults(); }); });
  connect(commands_[4], &QPushButton::clicked, this, [this] { run([&] { desktop_.exitProgram(); }); });
  connect(commands_[5], &QPushButton::clicked, this, [this] { run([&] { desktop_.keep(); }); });
  connect(commands_[6], &QPushButton::clicked, this, [this] { run([&] { desktop_.select(); }); });

  // Drops are taken only on the answer and reference lists; eventFilter handles them, because the
  // viewports are among the children it filters.
  file1_->viewport()->setAcceptDrops(true);
  list1_->viewport()->setAcceptDrops(true);
  // sync adds the ANSWERS and RESULTS folders to watcher_; a change in either refreshes the lists.
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { foldersChanged(); });

  // The window sees every key before its controls.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // The first sync fills the controls and starts watching the folders.
  sync();
}

void MainWindow::sync() {
  const MainWindowState& s = desktop_.state;
  // While syncing_ is set, setCurrentRow and clearSelection below still emit signals, but the
  // handlers return without calling the Desktop.
  syncing_ = true;
  setWindowTitle(toQ(s.caption));

  setEntries(file1_, s.answerFiles);
  {
    // The blocker silences itemSelectionChanged while items are selected one by one. If the state
    // vector is shorter than the list, the extra entries end up unselected.
    const QSignalBlocker block(file1_);
    for (int i = 0; i < file1_->count(); ++i)
      file1_->item(i)->setSelected(static_cast<std::size_t>(i) < s.answerSelected.size() &&
                                   s.answerSelected[static_cast<std::size_t>(i)]);
  }
  setEntries(list1_, s.references);
  // A referenceIndex of -1 makes no entry current, and clearSelection then drops any entry still
  // highlighted.
  if (list1_->currentRow() != s.referenceIndex) list1_->setCurrentRow(s.referenceIndex);
  if (s.referenceIndex < 0) list1_->clearSelection();
  setEntries(file2_, s.resultsFiles);
  if (file2_->currentRow() != s.resultsIndex) file2_->setCurrentRow(s.resultsIndex);
  if (s.resultsIndex < 0) file2_->clearSelection();

  elideLabels();
  label7_->setText(toQ(s.instruction));
  commands_[0]->setEnabled(s.processEnabled);
  commands_[1]->setEnabled(s.loadRefEnabled);
  picture1_->setVisible(s.messageAreaVisible);
  // The message area says what to do now; the instruction under it would be
  // a second green box saying something older.
  label7_->setVisible(!s.messageAreaVisible);
  picture1_->setText(toQ(s.messageArea));
  // setChecked emits toggled only on a change, and that handler writes the same value back into
  // desktop_.recordInBank.
  recordInBank_->setChecked(desktop_.recordInBank);
  syncing_ = false;

  // Files that arrive from outside (a copy in the file manager, a drop, the
  // converter) show up without a command.
  for (const auto& folder : {desktop_.folder().answers(), desktop_.folder().results()}) {
    const QString path = toQ(folder.string());
    if (!watcher_.directories().contains(path) && QFileInfo(path).isDir()) watcher_.addPath(path);
  }
}

// Example: a label 200 px wide gets its text shortened in the middle to 196 px. The tooltip
// carries the full text only when something was cut, and is cleared otherwise.
void MainWindow::elideLabels() {
  const MainWindowState& s = desktop_.state;
  const std::string* texts[] = {&s.answerPath, &s.answerInfo,  &s.referencePath,
                                &s.referenceInfo, &s.resultsPath, &s.resultsInfo};
  for (int i = 0; i < 6; ++i) {
    QLabel* label = labels_[static_cast<std::size_t>(8 + i)];
    if (!label) return;  // a resize while the window is being built
    const QString full = toQ(*texts[i]);
    const QString shown = label->fontMetrics().elidedText(full, Qt::ElideMiddle, label->width() - 4);
    label->setText(shown);
    label->setToolTip(shown == full ? QString() : full);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  elideLabels();  // the labels' widths follow the window
}

void MainWindow::openCurrent(QListWidget* list) {
  const int row = list->currentRow();
  // A current entry that is not selected is ignored, such as the first entry a list makes current
  // when it gains focus.
  if (row < 0 || !list->item(row)->isSelected()) return;
  run([&] {
    if (list == file1_)
      desktop_.answerDoubleClicked(row);
    else if (list == list1_)
      desktop_.referenceDoubleClicked(row);
    else
      desktop_.resultsDoubleClicked(row);
  });
}

void MainWindow::foldersChanged() {
  // A command at work (Process writes RESULTS) refreshes when it ends.
  if (running_) {
    refreshPending_ = true;
    return;
  }
  // Both lists are refreshed through run, so sync shows the new entries.
  run([&] {
    desktop_.refreshAnswerList();
    desktop_.refreshResultsList();
  });
}

// Only local file URLs count. Null data or data without URLs yields an empty vector, which
// eventFilter treats as a drag that is not for these lists.
std::vector<std::filesystem::path> MainWindow::droppedFiles(const QMimeData* data) {
  std::vector<std::filesystem::path> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.emplace_back(fromQ(url.toLocalFile()));
  return files;
}

// The whole selection goes to the Desktop. answerClicked follows only when the current row is
// among the selected rows; a Ctrl-click that deselects the current entry leaves it current but
// sends no click.
void MainWindow::answersSelectionChanged() {
  if (syncing_) return;
  std::vector<bool> selected(static_cast<std::size_t>(file1_->count()), false);
  for (int i = 0; i < file1_->count(); ++i) selected[static_cast<std::size_t>(i)] = file1_->item(i)->isSelected();
  const int row = file1_->currentRow();
  run([&] {
    desktop_.setAnswerSelected(selected);
    if (row >= 0 && selected[static_cast<std::size_t>(row)]) desktop_.answerClicked(row);
  });
}

// outer is false when run is called from inside a handler that is already running. That nested
// call leaves running_ and the pending refresh to the outermost call, but still calls sync at its
// end.
void MainWindow::run(const std::function<void()>& handler) {
  const bool outer = !running_;
  running_ = true;
  try {
    handler();
  } catch (const ProgramEnd& end) {
    running_ = false;
    hide();
    emit programEnded(end.code);
    return;
  } catch (const std::exception& e) {
    // The busy state is turned off before the error is shown, and the run continues to the refresh
    // and sync below.
    desktop_.ui().busy(false);
    desktop_.ui().message("Error", e.what(), Icon::Critical);
  }
  if (outer) {
    running_ = false;
    // Folder changes that arrived while the handler ran are applied once here, before the final
    // sync.
    if (refreshPending_) {
      refreshPending_ = false;
      desktop_.refreshAnswerList();
      desktop_.refreshResultsList();
    }
  }
  sync();
}

StudentsWindow* MainWindow::openStudents() {
  // students_ is a QPointer, so it reads null once the earlier window has been destroyed, and only
  // a live window is closed.
  if (students_) students_->close();
  // No viewer for the slips: the teacher is told where they are.
  auto* window = new StudentsWindow(desktop_, [this](const std::filesystem::path& pdf) {
    openWritten(desktop_.ui(), desktop_.starter(), "Print Slips", pdf);
  }, this);
  students_ = window;
  window->show();
  return window;
}

BankWindow* MainWindow::openBank() {
  // bank_ follows the same rule as students_: a live Bank window is closed before the new one
  // opens.
  if (bank_) bank_->close();
  auto* window = new BankWindow(&desktop_, desktop_.bankWhere(), this);
  bank_ = window;
  window->show();
  return window;
}

// Example: Key_F9 gives number 9 and opens the Bank window, while Key_F2 gives 2 and goes to
// desktop_.functionKey(2). Keys outside F1..F12 return false, so normal key handling goes on.
bool MainWindow::functionKey(int key) {
  int number = 0;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) number = key - Qt::Key_F1 + 1;
  if (number == 0) return false;
  if (number == 6) {
    openStudents();
    return true;
  }
  if (number == 9) {
    openBank();
    return true;
  }
  run([&] { desktop_.functionKey(number); });
  return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Function keys are checked first, from any filtered child, so they work whatever has the focus,
  // including inside a list.
  if (event->type() == QEvent::KeyPress && functionKey(static_cast<QKeyEvent*>(event)->key())) return true;
  // Enter on a selected entry of a list opens it as a double click does.
  if (event->type() == QEvent::KeyPress && (watched == file1_ || watched == list1_ || watched == file2_)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      openCurrent(static_cast<QListWidget*>(watched));
      return true;
    }
  }
  // Files dragged from the file manager onto box 1 or 2.
  if (watched == file1_->viewport() || watched == list1_->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      // A drag is accepted only if it carries at least one local file; other drags go on to
      // default handling.
      if (!droppedFiles(drag->mimeData()).empty()) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const auto files = droppedFiles(drop->mimeData());
      if (!files.empty()) {
        drop->acceptProposedAction();
        run([&] { desktop_.dropFiles(files); });
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Keys that reach the window itself, with no filtered child in between, take the same function-key
// path.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (!functionKey(event->key())) QWidget::keyPressEvent(event);
}

}  // namespace veltrane::qt
