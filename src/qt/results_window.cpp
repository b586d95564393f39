#include "qt/results_window.h"

#include <algorithm>

#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QList>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVBoxLayout>

#include "app/desktop.h"
#include "qt/history_chart.h"
#include "qt/qt_text.h"

namespace veltrane::qt {

namespace {

const QStringList kQuestionColumns = {"Item", "Key", "p", "r_it", "r_ir", "Flags", "Decision"};
enum { kItem, kKey, kP, kRit, kRir, kFlags, kDecision };

QTableWidget* plainTable(int columns, const QStringList& labels, QWidget* parent) {
  auto* table = new QTableWidget(0, columns, parent);
  table->setHorizontalHeaderLabels(labels);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setWordWrap(true);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return table;
}

}  // namespace

ResultsWindow::ResultsWindow(const ResultsView& view, Desktop* desktop, QWidget* parent)
    : QDialog(parent), desktop_(desktop) {
  setObjectName("Results");
  setModal(false);
  // Esc (reject), Close and the title bar's button all end in finished().
  connect(this, &QDialog::finished, this, &QObject::deleteLater);

  summary_ = new QLabel(this);
  summary_->setObjectName("Summary");
  summary_->setWordWrap(true);

  // Left: the charts one under the other at their own size, scrolled.
  charts_ = new QScrollArea(this);
  charts_->setObjectName("Charts");
  charts_->setWidgetResizable(false);
  charts_->setBackgroundRole(QPalette::Base);
  charts_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  // Right: every question; a row shows its option trace and is what the actions act on.
  questionsTitle_ = new QLabel(this);
  questionsTitle_->setObjectName("QuestionsTitle");
  questions_ = plainTable(static_cast<int>(kQuestionColumns.size()), kQuestionColumns, this);
  questions_->setObjectName("Questions");
  // The numbers as wide as they need; flags and decisions share the rest and wrap.
  questions_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  questions_->horizontalHeader()->setSectionResizeMode(kFlags, QHeaderView::Stretch);
  questions_->horizontalHeader()->setSectionResizeMode(kDecision, QHeaderView::Stretch);
  questions_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  connect(questions_, &QTableWidget::currentCellChanged, this, [this](int row) {
    updateActions();
    showHistory();
    if (row < 0 || !questions_->item(row, kItem)) return;
    if (QWidget* trace = traceOf_.value(questions_->item(row, kItem)->text().toInt()))
      charts_->ensureWidgetVisible(trace, 0, 0);
  });

  // The actions on the chosen question: in the menu, on the buttons, in the
  // table's context menu, and by keyboard (Alt+A, Alt+R, Alt+D, Alt+K, Ctrl+Z).
  struct QuestionAction {
    const char* name;
    const char* text;
    QKeySequence keys;
    std::function<bool(Desktop&, int, int)> run;
  };
  const QuestionAction questionActions[] = {
      {"AcceptAlso", "Accept also...", QKeySequence(Qt::ALT | Qt::Key_A), [](Desktop& d, int run, int q) { return d.acceptAlso(run, q); }},
      {"CreditEveryone", "Credit everyone", QKeySequence(Qt::ALT | Qt::Key_R),
       [](Desktop& d, int run, int q) { return d.creditEveryone(run, q); }},
      {"Drop", "Drop", QKeySequence(Qt::ALT | Qt::Key_D), [](Desktop& d, int run, int q) { return d.dropQuestion(run, q); }},
      {"ChangeKey", "Change key...", QKeySequence(Qt::ALT | Qt::Key_K), [](Desktop& d, int run, int q) { return d.changeKey(run, q); }},
      {"Undo", "Undo", QKeySequence::Undo, [](Desktop& d, int run, int q) { return d.undoQuestion(run, q); }},
  };
  auto* menuBar = new QMenuBar(this);
  QMenu* menu = menuBar->addMenu("&Question");
  // Two rows, so that the window keeps within a 1024x768 screen beside the charts.
  auto* buttons = new QGridLayout;
  int place = 0;
  for (const QuestionAction& entry : questionActions) {
    auto* action = new QAction(entry.text, this);
    action->setObjectName(QStringLiteral("Action_") + entry.name);
    action->setShortcut(entry.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    const auto run = entry.run;
    connect(action, &QAction::triggered, this, [this, run] { act(run); });
    menu->addAction(action);
    addAction(action);  // the keys work wherever the focus is in this window
    questions_->addAction(action);
    actions_.append(action);
    // The key is on the button's tooltip and in the menu; the button takes no mnemonic of its own.
    auto* button = new QPushButton(entry.text, this);
    button->setObjectName(entry.name);
    button->setAutoDefault(false);
    button->setToolTip(action->shortcut().toString(QKeySequence::NativeText));
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    buttons->addWidget(button, place / 3, place % 3);
    ++place;
  }
  buttons->setColumnStretch(3, 1);
  questions_->setContextMenuPolicy(Qt::ActionsContextMenu);

  change_ = new QLabel(this);
  change_->setObjectName("Change");
  change_->setWordWrap(true);
  change_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* decisionsTitle = new QLabel("Regrade decisions (each with its Undo):", this);
  decisionsTitle->setObjectName("DecisionsTitle");
  decisions_ = plainTable(5, {"Item", "Decision", "Date", "Reason", ""}, this);
  decisions_->setObjectName("Decisions");
  decisions_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  decisions_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  decisions_->setMaximumHeight(110);

  // The chosen question's history, when the bank knows the test.
  historyTitle_ = new QLabel(this);
  historyTitle_->setObjectName("HistoryTitle");
  history_ = new HistoryChart(this);
  history_->setFixedHeight(120);

  auto* right = new QVBoxLayout;
  right->addWidget(questionsTitle_);
  right->addWidget(questions_, 1);
  right->addLayout(buttons);
  right->addWidget(historyTitle_);
  right->addWidget(history_);
  right->addWidget(change_);
  right->addWidget(decisionsTitle);
  right->addWidget(decisions_);

  auto* body = new QHBoxLayout;
  body->addWidget(charts_, 0);
  body->addLayout(right, 1);

  auto* close = new QPushButton("&Close", this);
  close->setObjectName("Close");
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Ctrl+W closes it too, as it closes the report viewer and help.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, &QDialog::close);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->addWidget(summary_);
  layout->addLayout(body, 1);
  layout->addWidget(close, 0, Qt::AlignRight);

  setView(view);
  // Within a 1024x768 screen, title bar and frame included; the charts scroll.
  QSize size(1000, 700);
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(24, 48));
  resize(size);
}

void ResultsWindow::setView(const ResultsView& view) {
  const int chosen = chosenQuestion();
  run_ = view.run;
  setWindowTitle(toQ(view.title));
  summary_->setText(toQ(view.summary));

  auto* column = new QWidget;
  auto* chartLayout = new QVBoxLayout(column);
  traceOf_.clear();
  QList<QLabel*> notes;
  int widest = 0;
  for (const ResultsChart& chart : view.charts) {
    if (chart.svg.empty()) {
      // A chart that would say nothing: its line instead.
      auto* note = new QLabel(toQ(chart.note), column);
      note->setObjectName(QStringLiteral("Note_") + QString::fromStdString(chart.name));
      note->setContentsMargins(8, 4, 8, 4);
      notes.append(note);
      chartLayout->addWidget(note, 0, Qt::AlignLeft);
      if (chart.item > 0) traceOf_.insert(chart.item, note);
      continue;
    }
    auto* svg = new QSvgWidget(column);
    svg->setObjectName(QStringLiteral("Chart_") + QString::fromStdString(chart.name));
    svg->load(QByteArray::fromStdString(chart.svg));
    svg->setFixedSize(svg->renderer()->defaultSize());
    widest = std::max(widest, svg->width());
    chartLayout->addWidget(svg, 0, Qt::AlignLeft);
    if (chart.item > 0) traceOf_.insert(chart.item, svg);
  }
  // A long line (why a chart is missing) wraps within the charts' width
  // rather than widening the column.
  for (QLabel* note : notes) {
    note->setWordWrap(true);
    if (widest > 0) note->setFixedWidth(widest);
  }
  chartLayout->addStretch(1);
  const int scrolled = charts_->verticalScrollBar()->value();
  charts_->setWidget(column);  // the old column goes
  charts_->verticalScrollBar()->setValue(scrolled);
  // Wide enough for the widest chart beside the vertical scroll bar.
  charts_->setMinimumWidth(column->sizeHint().width() + charts_->verticalScrollBar()->sizeHint().width() +
                           2 * charts_->frameWidth());

  questionsTitle_->setText(QStringLiteral("Questions (%1; %2 flagged, shaded).  Choose one to regrade it:")
                               .arg(view.questions.size())
                               .arg(view.flaggedCount));
  const QSignalBlocker quiet(questions_);
  questions_->setRowCount(static_cast<int>(view.questions.size()));
  int chosenRow = -1;
  for (int r = 0; r < questions_->rowCount(); ++r) {
    const QuestionRow& row = view.questions[static_cast<std::size_t>(r)];
    if (row.item == chosen) chosenRow = r;
    // One flag a line, so that the words need no wide column; with several,
    // each begins with a bullet, so that a flag wrapped in the narrow
    // column does not read as two.
    QString flags = toQ(row.flags);
    if (flags.contains("; ")) flags = QString::fromUtf8("\u2022 ") + flags.replace("; ", QString::fromUtf8("\n\u2022 "));
    const QString cells[] = {QString::number(row.item), toQ(row.key), toQ(row.p), toQ(row.rIt), toQ(row.rIr),
                             flags, toQ(row.decision).replace("; ", "\n")};
    for (int c = 0; c < kQuestionColumns.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      const bool words = c == kKey || c == kFlags || c == kDecision;
      item->setTextAlignment(words ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      if (row.flagged()) item->setBackground(QColor(0xff, 0xf2, 0xcc));
      if (!row.scored) item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
      questions_->setItem(r, c, item);
    }
  }
  historyOf_.clear();
  if (desktop_) historyOf_ = desktop_->lastRunHistory();
  if (chosenRow >= 0) questions_->setCurrentCell(chosenRow, 0);
  showHistory();

  change_->setText(toQ(view.change));
  change_->setVisible(!view.change.empty());

  decisions_->clearSpans();
  decisions_->setRowCount(0);
  decisions_->setRowCount(static_cast<int>(view.decisions.size()));
  for (int r = 0; r < decisions_->rowCount(); ++r) {
    const RegradeDecision& d = view.decisions[static_cast<std::size_t>(r)];
    const QString cells[] = {QString::number(d.question), toQ(decisionText(d)), toQ(d.date), toQ(d.reason)};
    for (int c = 0; c < 4; ++c) decisions_->setItem(r, c, new QTableWidgetItem(cells[c]));
    auto* undo = new QPushButton("Undo", decisions_);
    undo->setObjectName(QStringLiteral("Undo_%1").arg(r));
    undo->setAutoDefault(false);
    undo->setEnabled(desktop_ != nullptr);
    // Queued: the view made afresh replaces this button.
    connect(undo, &QPushButton::clicked, this, [this, r] { undoRow(r); }, Qt::QueuedConnection);
    decisions_->setCellWidget(r, 4, undo);
  }
  if (view.decisions.empty()) {
    decisions_->setRowCount(1);
    decisions_->setItem(0, 0, new QTableWidgetItem("None yet: every question is scored by its key."));
    decisions_->setSpan(0, 0, 1, 5);
  }
  updateActions();
}

int ResultsWindow::chosenQuestion() const {
  const int row = questions_->currentRow();
  if (row < 0 || !questions_->item(row, kItem)) return 0;
  return questions_->item(row, kItem)->text().toInt();
}

void ResultsWindow::act(const std::function<bool(Desktop&, int, int)>& action) {
  const int question = chosenQuestion();
  if (!desktop_ || question == 0) return;
  // Shown afresh after a refusal too: the view may be of an earlier Process run.
  action(*desktop_, run_, question);
  if (desktop_->lastResults) setView(*desktop_->lastResults);
}

void ResultsWindow::undoRow(int row) {
  if (!desktop_) return;
  desktop_->undoDecision(run_, static_cast<std::size_t>(row));
  if (desktop_->lastResults) setView(*desktop_->lastResults);
}

void ResultsWindow::showHistory() {
  const int item = chosenQuestion();
  const auto found = historyOf_.find(item);
  historyTitle_->setVisible(!historyOf_.empty());
  history_->setVisible(!historyOf_.empty());
  if (historyOf_.empty()) return;
  if (found == historyOf_.end()) {
    historyTitle_->setText(item > 0 ? QStringLiteral("Question %1 has no history in the bank.").arg(item)
                                    : QStringLiteral("Choose a question to see its history in the bank."));
    history_->setRows({});
    return;
  }
  const int question = found->second.empty() ? 0 : static_cast<int>(found->second.front().question);
  const std::size_t times = found->second.size();
  historyTitle_->setText(QStringLiteral("Question %1 in the bank (ID %2), given %3 time%4:")
                             .arg(item)
                             .arg(question)
                             .arg(times)
                             .arg(times == 1 ? "" : "s"));
  history_->setRows(found->second);
}

void ResultsWindow::updateActions() {
  const bool on = desktop_ != nullptr && chosenQuestion() > 0;
  for (QAction* action : actions_) action->setEnabled(on);
}

}  // namespace veltrane::qt
