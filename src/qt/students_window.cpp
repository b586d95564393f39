/*
 * Builds a modeless Students dialog with two editable tabs, one for the roster and one for the
 * topics of the first selected answer file, plus buttons that print slips and write grades for the
 * selected answer files. The constructor lays out the widgets, wires the buttons and the
 * spreadsheet keys, then loads both tables. Each save copies the widget's cells back, hands them
 * to the app layer and reloads on success, so the view shows what was written. table_ must stay
 * row-for-row in step with roster_: rows from table_.known on are the selected files' IDs the
 * roster lacks, and any row inserted into one is inserted into the other. Every action reports its
 * outcome in the status label.
 */
#include "qt/students_window.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "paper/slips_pdf.h"
#include "qt/table_keys.h"

namespace veltrane::qt {

namespace {

// Roster and topics files are UTF-8 whatever the locale.
QString utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// Goes through an explicit UTF-8 byte array, so names with accents come out the same whatever the
// locale.
std::string utf8(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// A cell that never got an item reads as an empty string, so rows inserted without items, such as
// those from Add Row on the topics tab, save as blank fields.
std::string cellText(const QTableWidget* t, int row, int column) {
  const QTableWidgetItem* item = t->item(row, column);
  return item ? utf8(item->text()) : std::string();
}

// The object name lets tests find each button; the parent owns it.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

StudentsWindow::StudentsWindow(Desktop& desktop, std::function<void(const std::filesystem::path&)> openFile,
                               QWidget* parent)
    : QDialog(parent), desktop_(desktop), openFile_(std::move(openFile)) {
  setObjectName("Students");
  setWindowTitle("Students");
  setModal(false);
  // Close, Esc and reject all end in finished, so the window frees itself and must not be touched
  // after it closes.
  connect(this, &QDialog::finished, this, &QObject::deleteLater);

  auto* tabs = new QTabWidget(this);
  tabs->setObjectName("StudentsTabs");

  // The page has no parent until addTab hands it to the tab widget, which then owns it and
  // everything laid out on it.
  auto* rosterPage = new QWidget;
  roster_ = new QTableWidget(rosterPage);
  roster_->setObjectName("RosterTable");
  roster_->horizontalHeader()->setStretchLastSection(true);
  auto* rosterButtons = new QHBoxLayout;
  auto* addStudent = button(rosterPage, "AddStudent", "Add Student");
  auto* saveRosterButton = button(rosterPage, "SaveRoster", "Save Roster");
  rosterButtons->addWidget(addStudent);
  rosterButtons->addStretch(1);
  rosterButtons->addWidget(saveRosterButton);
  auto* rosterLayout = new QVBoxLayout(rosterPage);
  auto* rosterNote = new QLabel(
      "roster.csv: who is behind each ID. IDs of the selected answer files that it lacks are listed after it "
      "(shaded); give them a name to add them.",
      rosterPage);
  rosterNote->setWordWrap(true);
  rosterLayout->addWidget(rosterNote);
  rosterLayout->addWidget(roster_, 1);
  rosterLayout->addLayout(rosterButtons);
  tabs->addTab(rosterPage, "&Roster");

  auto* topicsPage = new QWidget;
  topicsTitle_ = new QLabel(topicsPage);
  topicsTitle_->setObjectName("TopicsTitle");
  topicsTitle_->setWordWrap(true);
  // The topics table always has exactly two columns: column 0 holds the question and column 1 its
  // topic.
  topics_ = new QTableWidget(0, 2, topicsPage);
  topics_->setObjectName("TopicsTable");
  topics_->setHorizontalHeaderLabels({"Question", "Topic"});
  topics_->horizontalHeader()->setStretchLastSection(true);
  auto* topicButtons = new QHBoxLayout;
  auto* addTopic = button(topicsPage, "AddTopic", "Add Row");
  auto* saveTopicsButton = button(topicsPage, "SaveTopics", "Save Topics");
  topicButtons->addWidget(addTopic);
  topicButtons->addStretch(1);
  topicButtons->addWidget(saveTopicsButton);
  auto* topicsLayout = new QVBoxLayout(topicsPage);
  topicsLayout->addWidget(topicsTitle_);
  topicsLayout->addWidget(topics_, 1);
  topicsLayout->addLayout(topicButtons);
  tabs->addTab(topicsPage, "&Topics");

  status_ = new QLabel(this);
  status_->setObjectName("StudentsStatus");
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  print_ = button(this, "PrintSlips", "&Print Slips...");
  print_->setToolTip("One PDF page per student of the selected answer files, in RESULTS");
  grades_ = button(this, "WriteGrades", "Write &Grades");
  grades_->setToolTip("The gradebook files of the selected answer files (grades, Moodle, Canvas), in RESULTS");
  auto* close = button(this, "CloseStudents", "Close");
  perPage_ = new QComboBox(this);
  perPage_->setObjectName("SlipsPerPage");
  // print() maps the combo's index to slips a sheet: index 0 gives 1, index 1 gives 2, index 2
  // gives 4.
  perPage_->addItems({"1 slip a sheet", "2 slips a sheet", "4 slips a sheet"});
  perPage_->setToolTip("Slips to a sheet of paper, with cut lines between them");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(print_);
  bottom->addWidget(grades_);
  bottom->addWidget(perPage_);
  bottom->addStretch(1);
  bottom->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs, 1);
  layout->addWidget(status_);
  layout->addLayout(bottom);
  resize(760, 520);

  // The new row goes at index table_.known, after the named students and before the shaded IDs,
  // and a blank row of table_.columns.size() fields goes in at the same index in table_.rows, so
  // saveRoster's cell-by-cell copy still lines up. For example, with known 3 and two shaded rows,
  // the new row becomes row 3, the shaded rows move to 4 and 5, and known becomes 4.
  connect(addStudent, &QPushButton::clicked, this, [this] {
    roster_->insertRow(static_cast<int>(table_.known));
    table_.rows.insert(table_.rows.begin() + static_cast<std::ptrdiff_t>(table_.known),
                       std::vector<std::string>(table_.columns.size()));
    ++table_.known;
    // The cursor lands on the new row's first column with its editor open, so the ID can be typed
    // at once.
    roster_->setCurrentCell(static_cast<int>(table_.known) - 1, 0);
    roster_->editItem(roster_->currentItem());
  });
  connect(saveRosterButton, &QPushButton::clicked, this, &StudentsWindow::saveRoster);
  connect(addTopic, &QPushButton::clicked, this, [this] { topics_->insertRow(topics_->rowCount()); });
  // Pasted rows go into the roster's own rows: below the roster's last row
  // new ones are made, rather than writing over the IDs still to name.
  pasteRoster_ = addSpreadsheetKeys(roster_, [this](int start, int offset) {
    // Worked case: a paste starting at row 2 with known 3. Offset 0 writes over row 2. Offset 1
    // gives row 3, which is at or past known, so a fresh row is inserted there, the shaded rows
    // shift down and known becomes 4. Offset 2 gives row 4, which is again at known, so the same
    // happens. A paste that starts in the shaded rows writes over them and only appends rows past
    // the table's end.
    const int row = start + offset;
    if (start < static_cast<int>(table_.known) && row >= static_cast<int>(table_.known)) {
      roster_->insertRow(row);
      // The empty items are there so the paste's setText finds a cell to write into; table_.rows
      // gets a matching blank row at the same index.
      for (int c = 0; c < roster_->columnCount(); ++c) roster_->setItem(row, c, new QTableWidgetItem);
      table_.rows.insert(table_.rows.begin() + row, std::vector<std::string>(table_.columns.size()));
      ++table_.known;
    } else if (row >= roster_->rowCount()) {
      roster_->insertRow(row);
      table_.rows.emplace_back(table_.columns.size());
    }
    return row;
  });
  // With no PasteRow, the topics paste writes into start + offset and appends rows at the end as
  // needed.
  pasteTopics_ = addSpreadsheetKeys(topics_);
  // The table, not a button, takes the keys when its tab opens.
  connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
    // Tab index 0 is the roster tab and index 1 is the topics tab.
    QTableWidget* t = index == 0 ? roster_ : topics_;
    // A topic is what is typed into the topics table; the question is given.
    if (t->rowCount() > 0 && t->currentRow() < 0) t->setCurrentCell(0, t == topics_ ? 1 : 0);
    t->setFocus();
  });
  connect(saveTopicsButton, &QPushButton::clicked, this, &StudentsWindow::saveTopics);
  connect(print_, &QPushButton::clicked, this, &StudentsWindow::print);
  connect(grades_, &QPushButton::clicked, this, &StudentsWindow::writeGrades);
  // reject emits finished, so Close also deletes the window.
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  // Both tables are loaded before the buttons are enabled, and loadRoster may already have put a
  // file problem into the status line.
  loadRoster();
  loadTopics();
  roster_->setFocus();
  // Slips come from scores: after Process, for the answer files selected.
  print_->setEnabled(desktop_.lastResults.has_value() && !selectedAnswerFiles().empty());
  // Grades are scored from the answer files themselves, Process or not.
  grades_->setEnabled(!selectedAnswerFiles().empty());
  // The slips-a-sheet choice only matters for printing, so it follows the Print button's state.
  perPage_->setEnabled(print_->isEnabled());
}

// Pairs answerFiles with answerSelected by index and stops at the shorter of the two vectors; the
// selected names keep their order in the list.
std::vector<std::string> StudentsWindow::selectedAnswerFiles() const {
  std::vector<std::string> names;
  const auto& s = desktop_.state;
  for (std::size_t i = 0; i < s.answerFiles.size() && i < s.answerSelected.size(); ++i)
    if (s.answerSelected[i]) names.push_back(s.answerFiles[i]);
  return names;
}

void StudentsWindow::loadRoster() {
  // Replaces table_ wholesale, so any unsaved edits are dropped, and then rebuilds the widget from
  // it.
  table_ = rosterTableFor(desktop_.folder(), selectedAnswerFiles(), desktop_.options);
  // clear removes the old items and header labels before the new sizes are set.
  roster_->clear();
  roster_->setColumnCount(static_cast<int>(table_.columns.size()));
  roster_->setRowCount(static_cast<int>(table_.rows.size()));
  QStringList header;
  for (const auto& c : table_.columns) header << utf8(c);
  roster_->setHorizontalHeaderLabels(header);
  for (std::size_t r = 0; r < table_.rows.size(); ++r)
    for (std::size_t c = 0; c < table_.columns.size(); ++c) {
      // A row with fewer fields than there are columns gets empty cells, so every cell has an item
      // afterwards.
      auto* item = new QTableWidgetItem(c < table_.rows[r].size() ? utf8(table_.rows[r][c]) : QString());
      // Rows from table_.known on are the IDs missing from the roster, and they are shaded.
      if (r >= table_.known) item->setBackground(QColor(255, 244, 214));
      roster_->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  roster_->resizeColumnsToContents();
  // Room to type a name into a column that is still empty.
  for (int c = 0; c < roster_->columnCount(); ++c) roster_->setColumnWidth(c, std::max(roster_->columnWidth(c), 120));
  // A roster file with a problem leaves the table disabled, and the paste refuses disabled tables,
  // so nothing can be edited until the window is opened again.
  roster_->setEnabled(table_.problem.empty());
  if (!table_.problem.empty()) status_->setText(utf8(table_.problem + " (fix the file, then open this window again)"));
}

// Copies every cell back into table_.rows by index, which relies on table_.rows being at least as
// large as the widget in both rows and fields; the insert paths above keep that true. When the
// save fails, table_ keeps the edits and nothing is reloaded, so what was typed stays on screen.
void StudentsWindow::saveRoster() {
  for (int r = 0; r < roster_->rowCount(); ++r)
    for (int c = 0; c < roster_->columnCount(); ++c)
      table_.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = cellText(roster_, r, c);
  if (const std::string problem = saveRosterTable(table_); !problem.empty()) {
    status_->setText(utf8("Roster not saved: " + problem));
    return;
  }
  // The reload shows what rosterTableFor now makes of the saved file.
  loadRoster();
  // The file name is read from table_ after the reload.
  status_->setText(utf8("Saved " + table_.file.filename().string()));
}

// Shows only the first selected answer file. With nothing selected, the table is emptied, disabled
// and replaced by a prompt. A problem from topicRowsFor goes to the status line, but the rows it
// returned still load.
void StudentsWindow::loadTopics() {
  const auto files = selectedAnswerFiles();
  topicsFile_ = files.empty() ? std::string() : files.front();
  // Emptying the table first means no rows from a previous file survive either branch.
  topics_->setRowCount(0);
  if (topicsFile_.empty()) {
    topicsTitle_->setText("Select an answer file in box 1 to give its questions topics.");
    topics_->setEnabled(false);
    return;
  }
  std::string problem;
  const auto rows = topicRowsFor(desktop_.folder(), topicsFile_, desktop_.options, problem);
  topicsTitle_->setText(utf8("Topics of the questions of " + topicsFile_ +
                             ": type each question's topic, or paste a column of topics copied from a spreadsheet "
                             "(Ctrl+V on question 1).  Add Row gives a question a second topic."));
  if (!problem.empty()) status_->setText(utf8(problem));
  topics_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    topics_->setItem(static_cast<int>(r), 0, new QTableWidgetItem(utf8(rows[r].item)));
    topics_->setItem(static_cast<int>(r), 1, new QTableWidgetItem(utf8(rows[r].topic)));
  }
}

// Saves the rows in table order, blanks and rows added with Add Row included; with no file shown
// it does nothing.
void StudentsWindow::saveTopics() {
  if (topicsFile_.empty()) return;
  std::vector<TopicRow> rows;
  for (int r = 0; r < topics_->rowCount(); ++r) rows.push_back(TopicRow{cellText(topics_, r, 0), cellText(topics_, r, 1)});
  if (const std::string problem = saveTopicRows(desktop_.folder(), topicsFile_, rows, desktop_.options);
      !problem.empty()) {
    status_->setText(utf8("Topics not saved: " + problem));
    return;
  }
  loadTopics();
  status_->setText(utf8("Saved the topics of " + topicsFile_));
}

// Does nothing when no answer file is selected. The wait cursor covers the blocking call and is
// restored before the outcome is shown.
void StudentsWindow::print() {
  const auto files = selectedAnswerFiles();
  if (files.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // For example, index 1 gives 2 slips a sheet and index 2 gives 4.
  const int perPage = perPage_->currentIndex() == 2 ? 4 : perPage_->currentIndex() + 1;
  const SlipsOutcome outcome = veltrane::printSlips(
      desktop_.folder(), files,
      [](const SlipPdfRequest& r) {
        // The writer picks Letter or A4 paper from each request that printSlips passes it.
        return writeSlipsPdf(r.slips, r.testTitle, r.letter ? SlipPaper::Letter : SlipPaper::A4, r.file, r.perPage);
      },
      perPage);
  QApplication::restoreOverrideCursor();
  std::string text = outcome.pdf.empty() ? "Slips not written" : "Slips written to " + outcome.pdf.string();
  if (!outcome.messages.empty()) text += "\n" + outcome.messages;
  status_->setText(utf8(text));
  // The PDF opens only if it was written and an opener was given.
  if (!outcome.pdf.empty() && openFile_) openFile_(outcome.pdf);
}

// Does nothing when no answer file is selected. The first written file is listed with its full
// path and the rest by file name only, as in "Grades written to <path>/grades.csv, moodle.csv".
void StudentsWindow::writeGrades() {
  const auto files = selectedAnswerFiles();
  if (files.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const GradesOutcome outcome = veltrane::writeGrades(desktop_.folder(), files);
  QApplication::restoreOverrideCursor();
  std::string text = outcome.files.empty() ? "Grades not written" : "Grades written to";
  for (std::size_t i = 0; i < outcome.files.size(); ++i)
    text += (i == 0 ? " " : ", ") + (i == 0 ? outcome.files[i].string() : outcome.files[i].filename().string());
  if (!outcome.messages.empty()) text += "\n" + outcome.messages;
  status_->setText(utf8(text));
}

}  // namespace veltrane::qt
