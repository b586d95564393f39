/*
 * Shows a question bank and lets the teacher browse, edit and use it. openBank opens a bank file
 * or server into bank_ and starts a background check of a file; takeCheck, polled by a timer, sets
 * damage_, and writableBank then refuses every write. search fills the list from the filters and
 * keeps the chosen question, and showQuestion and showRevision fill the preview, revisions and
 * history from the current row. The question editor's saved signal leads back to search and
 * chooseQuestion, and Assemble hands the selected rows to AssembleDialog.
 */
#include "qt/bank_window.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <QDate>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/desktop.h"
#include "bank/question_files.h"
#include "qt/assemble_dialog.h"
#include "qt/history_chart.h"
#include "qt/qt_text.h"

namespace veltrane::qt {

namespace {

// search asks the bank for one more than this, so a full list can say that there are more.
constexpr int kShown = 1000;  // questions listed at most
// Column indices of the list, in the order of kListColumns; kColumns is their count, used to shade
// every cell of a failing row.
enum { kId, kTopic, kQuestion, kGiven, kLastP, kLastGiven, kFailing, kColumns };
const QStringList kListColumns = {"ID", "Topic", "Question", "Given", "Last p", "Last used", "Keeps failing"};

// The last-use choices: (label, months back, how the date is used).
enum class Use { Any, Within, NotWithin, Never };
// search subtracts months from today's date to make the date that use compares with the last
// administration.
struct LastUse {
  const char* label;
  int months;
  Use use;
};
// The combo box lists these in this order, and search indexes this array by the combo's current
// index, so the two orders must stay the same.
const LastUse kLastUses[] = {
    {"Any time", 0, Use::Any},
    {"Given in the last 12 months", 12, Use::Within},
    {"Not given for 12 months", 12, Use::NotWithin},
    {"Not given for 3 years", 36, Use::NotWithin},
    {"Never given", 0, Use::Never},
};

// Text from the bank that goes into HTML, so its &, < and > show as characters.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// Plain text (no tag in it) becomes paragraphs as it reads; anything else
// goes through the bank's sanitiser.
std::string htmlOf(const QString& text, bool paragraphs) {
  // Example with paragraphs: "a\n\nb\nc" becomes "<p>a</p><p>b<br>c</p>"; without paragraphs "A &
  // B" becomes "A &amp; B". Blank text gives the empty string, which save treats as a missing stem
  // and question treats as a missing option.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return "";
  // Only the presence of a '<' decides the way, so text with any '<' in it goes to the sanitiser.
  if (!trimmed.contains(QLatin1Char('<'))) {
    if (!paragraphs) return fromQ(trimmed.toHtmlEscaped());
    QString html;
    for (const QString& part : trimmed.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
      html += "<p>" + part.trimmed().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + "</p>";
    return fromQ(html);
  }
  std::string html = bank::sanitizeHtml(fromQ(trimmed));
  // A stem of inline HTML only ("Which is <b>largest</b>?") is one paragraph.
  for (const char* block : {"<p", "<ul", "<ol", "<table", "<div", "<pre"})
    if (html.find(block) != std::string::npos) return html;
  // Options (paragraphs false) stay inline; only a stem is wrapped.
  return paragraphs ? "<p>" + html + "</p>" : html;
}

// Numbers are right-aligned, text left; the table that gets the item through setItem owns it.
QTableWidgetItem* cell(const QString& text, bool number = false) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  return item;
}

// A read-only table that selects one whole row at a time; the question list widens this to
// extended selection afterwards.
QTableWidget* plainTable(const QStringList& labels, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(labels.size()), parent);
  table->setHorizontalHeaderLabels(labels);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setTabKeyNavigation(false);  // Tab leaves the table for the next control
  table->setWordWrap(false);
  return table;
}

// Tab moves through the widgets in the order given, each pair set in turn.
void chainTabOrder(std::initializer_list<QWidget*> widgets) {
  QWidget* before = nullptr;
  for (QWidget* w : widgets) {
    if (before) QWidget::setTabOrder(before, w);
    before = w;
  }
}

// Leaves a margin of 24 by 48 pixels on the screen of the parent, or on the primary screen without
// one. Example: 1000 by 700 asked on a screen with 1280 by 720 available gives 1000 by 672.
void fitToScreen(QWidget* window, QSize size, QWidget* parent) {
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(24, 48));
  window->resize(size);
}

}  // namespace

// A question never typed gets only a note and its key. A typed one gets its stem and options as
// stored HTML, lettered from A by position, with each accepted option shaded and marked; title,
// topics and notes are escaped.
QString printedQuestion(const bank::StoredQuestion& q) {
  QString html;
  if (!q.typed) {
    html += "<p><i>" + escaped(toQ(q.question.title)) +
            " is known only from a recorded test: its text was never typed. Edit adds it.</i></p>";
    html += "<p>Key: <b>" + escaped(toQ(q.key)) + "</b></p>";
    return html;
  }
  html += toQ(q.question.stemHtml);
  html += "<table cellspacing=\"0\" cellpadding=\"3\">";
  for (std::size_t i = 0; i < q.question.options.size(); ++i) {
    const bank::QuestionOption& o = q.question.options[i];
    const QString letter = QString(QChar('A' + static_cast<int>(i)));
    html += QString("<tr%1><td valign=\"top\"><b>%2.</b></td><td>%3</td><td valign=\"top\">%4</td></tr>")
                .arg(o.correct ? " style=\"background-color:#d4f0d4\"" : "", letter, toQ(o.html),
                     o.correct ? "<b>&#10004; key</b>" : "");
  }
  html += "</table>";
  if (!q.question.topics.empty()) {
    QStringList topics;
    for (const std::string& t : q.question.topics) topics << escaped(toQ(t));
    html += "<p><small>Topics: " + topics.join("; ") + "</small></p>";
  }
  if (!q.question.notes.empty()) html += "<p><small>Notes: " + escaped(toQ(q.question.notes)) + "</small></p>";
  return html;
}

// ---------------------------------------------------------------- editor

QuestionEditor::QuestionEditor(bank::Bank& bank, std::optional<bank::StoredQuestion> stored, QWidget* parent)
    : QDialog(parent), bank_(bank), stored_(std::move(stored)) {
  setObjectName("QuestionEditor");
  // The title names the revision a save will make: revision 3 reads "revision 3 becomes 4".
  setWindowTitle(stored_ ? QStringLiteral("Edit question %1 (revision %2 becomes %3)")
                               .arg(stored_->id)
                               .arg(stored_->revision)
                               .arg(stored_->revision + 1)
                         : QStringLiteral("New question"));
  stem_ = new QPlainTextEdit(this);
  stem_->setObjectName("Stem");
  // Tab leaves the stem instead of typing a tab character.
  stem_->setTabChangesFocus(true);
  auto* stemLabel = new QLabel("&Stem (plain text, or HTML: <b>, <i>, <sub>, <sup>, lists, tables):", this);
  stemLabel->setTextFormat(Qt::PlainText);  // the tags are shown, not obeyed
  stemLabel->setBuddy(stem_);

  // Column 0 holds a checkable item with the option's letter, column 1 the option's text.
  options_ = new QTableWidget(0, 2, this);
  options_->setObjectName("Options");
  options_->setHorizontalHeaderLabels({"Key", "Option text"});
  options_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  options_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  options_->setTabKeyNavigation(false);
  options_->verticalHeader()->hide();  // the letters number the rows
  // Typing starts an edit at once; the key items lack the editable flag, so only the text column
  // is edited.
  options_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  auto* optionsLabel = new QLabel("&Options (A first; Space ticks the accepted ones, F2 or typing edits):", this);
  optionsLabel->setBuddy(options_);
  add_ = new QPushButton("&Add option", this);
  add_->setObjectName("AddOption");
  remove_ = new QPushButton("&Remove option", this);
  remove_->setObjectName("RemoveOption");
  // Enter does not press these buttons; Save is the default button.
  for (QPushButton* b : {add_, remove_}) b->setAutoDefault(false);
  connect(add_, &QPushButton::clicked, this, [this] {
    addOptionRow(QString(), false);
    // The new row becomes current at its text cell, ready for typing.
    options_->setCurrentCell(options_->rowCount() - 1, 1);
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    const int row = options_->currentRow();
    // A row is removed only while more than kMinOptions rows remain.
    if (row >= 0 && options_->rowCount() > static_cast<int>(bank::kMinOptions)) options_->removeRow(row);
  });
  // Add stays enabled under kMaxOptions rows and Remove over kMinOptions rows, updated whenever an
  // item changes.
  connect(options_, &QTableWidget::itemChanged, this, [this] {
    add_->setEnabled(options_->rowCount() < static_cast<int>(bank::kMaxOptions));
    remove_->setEnabled(options_->rowCount() > static_cast<int>(bank::kMinOptions));
  });

  topics_ = new QLineEdit(this);
  topics_->setObjectName("Topics");
  topics_->setPlaceholderText("separated by ;");
  notes_ = new QLineEdit(this);
  notes_->setObjectName("Notes");
  auto* form = new QFormLayout;
  form->addRow("&Topics:", topics_);
  form->addRow("&Notes:", notes_);

  message_ = new QLabel(this);
  message_->setObjectName("Message");
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Hidden until save refuses, then shown in red with the reason.
  message_->setStyleSheet("color: #a01010;");
  message_->hide();

  auto* saveButton = new QPushButton("Sa&ve", this);
  saveButton->setObjectName("Save");
  // Enter outside the stem presses Save.
  saveButton->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("Cancel");
  cancel->setAutoDefault(false);
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Ctrl+S saves from anywhere in the editor, Ctrl+Enter too (Enter in the stem is a new line).
  connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, [this] { save(); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated, this, [this] { save(); });

  auto* optionButtons = new QHBoxLayout;
  optionButtons->addWidget(add_);
  optionButtons->addWidget(remove_);
  optionButtons->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(saveButton);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(stemLabel);
  layout->addWidget(stem_, 2);
  layout->addWidget(optionsLabel);
  layout->addWidget(options_, 3);
  layout->addLayout(optionButtons);
  layout->addLayout(form);
  layout->addWidget(message_);
  layout->addLayout(buttons);

  // The fields start from the stored question's current revision; the stem is shown as its stored
  // HTML.
  if (stored_) {
    const bank::Question& q = stored_->question;
    stem_->setPlainText(toQ(q.stemHtml));
    for (const bank::QuestionOption& o : q.options) addOptionRow(toQ(o.html), o.correct);
    QStringList topics;
    for (const std::string& t : q.topics) topics << toQ(t);
    topics_->setText(topics.join("; "));
    notes_->setText(toQ(q.notes));
    // A question known only by its key: as many empty options as the key needs (four at least).
    if (!stored_->typed && q.options.empty()) {
      // Example: key "BE" gives five rows, A to E, with B and E ticked, since E is the fifth
      // letter; a key with letters only up to C still gets four rows.
      int letters = 4;
      for (char c : stored_->key)
        if (c >= 'A' && c <= 'J') letters = std::max(letters, c - 'A' + 1);
      for (int i = 0; i < letters; ++i)
        addOptionRow(QString(), stored_->key.find(static_cast<char>('A' + i)) != std::string::npos);
    }
  }
  while (options_->rowCount() < 4) addOptionRow(QString(), false);
  // Tab goes from the stem through the options and their buttons to topics, notes, Save and
  // Cancel.
  chainTabOrder({stem_, options_, add_, remove_, topics_, notes_, saveButton, cancel});
  fitToScreen(this, QSize(640, 560), parent);
}

// Does nothing once kMaxOptions rows exist. The key item can be checked and selected but not
// edited, and every row's letter is set afresh from its position.
void QuestionEditor::addOptionRow(const QString& html, bool correct) {
  if (options_->rowCount() >= static_cast<int>(bank::kMaxOptions)) return;
  const int row = options_->rowCount();
  options_->insertRow(row);
  auto* key = new QTableWidgetItem(QString(QChar('A' + row)));
  key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  key->setCheckState(correct ? Qt::Checked : Qt::Unchecked);
  options_->setItem(row, 0, key);
  options_->setItem(row, 1, new QTableWidgetItem(html));
  // Letters follow the rows after a removal.
  for (int r = 0; r < options_->rowCount(); ++r)
    if (options_->item(r, 0)) options_->item(r, 0)->setText(QString(QChar('A' + r)));
}

// Adds empty rows until row exists, up to kMaxOptions; a row past that is ignored. Example: row 5
// on a table of four rows adds rows E and F, then fills F.
void QuestionEditor::setOption(int row, const QString& text, bool correct) {
  while (options_->rowCount() <= row && options_->rowCount() < static_cast<int>(bank::kMaxOptions))
    addOptionRow(QString(), false);
  if (row >= options_->rowCount()) return;
  options_->item(row, 0)->setCheckState(correct ? Qt::Checked : Qt::Unchecked);
  options_->item(row, 1)->setText(text);
}

// Starts from the stored question so anything the editor does not show, such as the title and
// images, carries over. keepPlace is taken from the stored option at the same row index. Example:
// rows A "x", B empty and C "y" ticked give two options, x and y, with y accepted and lettered B.
bank::Question QuestionEditor::question() const {
  bank::Question q = stored_ ? stored_->question : bank::Question{};
  q.stemHtml = htmlOf(stem_->toPlainText(), true);
  // Empty rows are left out; a tick goes with its text, so the letters close up.
  std::vector<bank::QuestionOption> kept;
  for (int r = 0; r < options_->rowCount(); ++r) {
    const std::string html = htmlOf(options_->item(r, 1) ? options_->item(r, 1)->text() : QString(), false);
    if (html.empty()) continue;
    bank::QuestionOption o;
    if (stored_ && static_cast<std::size_t>(r) < stored_->question.options.size())
      o.keepPlace = stored_->question.options[static_cast<std::size_t>(r)].keepPlace;
    o.html = html;
    o.correct = options_->item(r, 0)->checkState() == Qt::Checked;
    kept.push_back(std::move(o));
  }
  q.options = std::move(kept);
  q.topics.clear();
  // Example: "algebra; ; geometry " gives the two topics "algebra" and "geometry".
  for (const QString& t : topics_->text().split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (!t.trimmed().isEmpty()) q.topics.push_back(fromQ(t.trimmed()));
  q.notes = fromQ(notes_->text().trimmed());
  return q;
}

// An empty stem is refused first, then what checkQuestion reports, then a BankError from the
// write; the first refusal is shown and the editor stays open with the text. On success saved is
// emitted before accept closes the editor.
bool QuestionEditor::save() {
  const bank::Question q = question();
  QString refusal;
  if (q.stemHtml.empty()) refusal = "The question has no stem; type it first.";
  if (refusal.isEmpty()) {
    const std::string why = bank::checkQuestion(q);
    if (!why.empty()) refusal = "Not saved: the question " + toQ(why) + ".";
  }
  if (refusal.isEmpty()) {
    try {
      if (stored_) {
        // The revision passed is the one the editor was opened on.
        bank_.editQuestion(stored_->id, stored_->revision, q);
        savedId_ = stored_->id;
      } else {
        savedId_ = bank_.addQuestion(q);
      }
    } catch (const bank::BankError& e) {
      refusal = "Not saved: " + toQ(e.what()) + ". Your text is still here: copy what you need, then Cancel.";
    }
  }
  if (!refusal.isEmpty()) {
    message_->setText(refusal);
    message_->show();
    return false;
  }
  emit saved(savedId_);
  accept();
  return true;
}

// ---------------------------------------------------------------- window

BankWindow::BankWindow(Desktop* desktop, const std::string& where, QWidget* parent)
    : QDialog(parent), desktop_(desktop) {
  setObjectName("Bank");
  // Modeless, and deleted when it is closed.
  setModal(false);
  connect(this, &QDialog::finished, this, &QObject::deleteLater);
  // takeCheck looks for the background check's result every 100 ms while the check runs.
  checkPoll_ = new QTimer(this);
  checkPoll_->setInterval(100);
  connect(checkPoll_, &QTimer::timeout, this, &BankWindow::takeCheck);

  bankName_ = new QLabel(this);
  bankName_->setObjectName("BankName");
  bankName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path or address does not widen the window; the tooltip holds the whole of it.
  bankName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* open = new QPushButton("&Open bank...", this);
  open->setObjectName("OpenBank");
  open->setAutoDefault(false);
  connect(open, &QPushButton::clicked, this, [this] {
    // The file dialog starts at the bank now shown.
    const QString file = QFileDialog::getOpenFileName(this, "Open a bank", toQ(where_), "Banks (*.sqlite);;All files (*)");
    if (!file.isEmpty()) openBank(fromQ(file));
  });

  search_ = new QLineEdit(this);
  search_->setObjectName("Search");
  search_->setPlaceholderText("words in the text, topics or title");
  search_->setClearButtonEnabled(true);
  topic_ = new QLineEdit(this);
  topic_->setObjectName("Topic");
  topic_->setPlaceholderText("one topic");
  minP_ = new QDoubleSpinBox(this);
  maxP_ = new QDoubleSpinBox(this);
  minP_->setObjectName("MinP");
  maxP_->setObjectName("MaxP");
  for (QDoubleSpinBox* s : {minP_, maxP_}) {
    // p runs from 0 to 1; both boxes share this range, step and precision.
    s->setRange(0, 1);
    s->setSingleStep(0.05);
    s->setDecimals(2);
  }
  maxP_->setValue(1);
  minP_->setToolTip("p of the newest administration; 0 to 1 shows every question, given or not");
  maxP_->setToolTip(minP_->toolTip());
  lastUse_ = new QComboBox(this);
  lastUse_->setObjectName("LastUse");
  // The items follow kLastUses in order, so search can index the array by the current index.
  for (const LastUse& u : kLastUses) lastUse_->addItem(u.label);

  auto* filters = new QGridLayout;
  auto* searchLabel = new QLabel("&Search:", this);
  searchLabel->setBuddy(search_);
  auto* topicLabel = new QLabel("&Topic:", this);
  topicLabel->setBuddy(topic_);
  auto* pLabel = new QLabel("&Difficulty, p from", this);
  pLabel->setBuddy(minP_);
  auto* useLabel = new QLabel("Last &use:", this);
  useLabel->setBuddy(lastUse_);
  filters->addWidget(searchLabel, 0, 0);
  filters->addWidget(search_, 0, 1, 1, 3);
  filters->addWidget(topicLabel, 0, 4);
  filters->addWidget(topic_, 0, 5);
  filters->addWidget(pLabel, 1, 0);
  filters->addWidget(minP_, 1, 1);
  filters->addWidget(new QLabel("to", this), 1, 2, Qt::AlignCenter);
  filters->addWidget(maxP_, 1, 3);
  filters->addWidget(useLabel, 1, 4);
  filters->addWidget(lastUse_, 1, 5);
  filters->setColumnStretch(3, 1);
  filters->setColumnStretch(5, 1);

  // Each change of a filter runs the search again at once.
  connect(search_, &QLineEdit::textChanged, this, [this] { search(); });
  connect(topic_, &QLineEdit::textChanged, this, [this] { search(); });
  connect(minP_, &QDoubleSpinBox::valueChanged, this, [this] { search(); });
  connect(maxP_, &QDoubleSpinBox::valueChanged, this, [this] { search(); });
  connect(lastUse_, &QComboBox::currentIndexChanged, this, [this] { search(); });

  count_ = new QLabel(this);
  count_->setObjectName("Count");
  list_ = plainTable(kListColumns, this);
  list_->setObjectName("Questions");
  // Several questions are chosen for a test (Ctrl or Shift with a click or the arrows).
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The mnemonic in the count's text, "&Listed", moves the focus to the list.
  count_->setBuddy(list_);
  auto* header = list_->horizontalHeader();
  // Columns fit their contents, the question column takes the spare width, and the topic column
  // starts at 90 pixels and can be resized.
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(kQuestion, QHeaderView::Stretch);
  header->setSectionResizeMode(kTopic, QHeaderView::Interactive);
  list_->setColumnWidth(kTopic, 90);
  // Moving in the list shows the question; a double click edits it.
  connect(list_, &QTableWidget::currentCellChanged, this, [this] { showQuestion(); });
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { editQuestion(); });

  preview_ = new QTextBrowser(this);
  preview_->setObjectName("Preview");
  // Links in a question's text do not make the browser navigate.
  preview_->setOpenLinks(false);
  revisions_ = plainTable({"Revision", "Key", "Made by", "Made at"}, this);
  revisions_->setObjectName("Revisions");
  revisions_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  revisions_->horizontalHeader()->setStretchLastSection(true);
  // Choosing a revision row shows that revision, whose number column 0 holds.
  connect(revisions_, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (row >= 0 && revisions_->item(row, 0)) showRevision(revisions_->item(row, 0)->text().toInt());
  });
  chart_ = new HistoryChart(this);

  auto* details = new QTabWidget(this);
  details->setObjectName("Details");
  details->addTab(preview_, "&Question as it prints");
  details->addTab(revisions_, "Re&visions");
  details->addTab(chart_, "&History");

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(count_);
  leftLayout->addWidget(list_, 1);
  splitter->addWidget(left);
  splitter->addWidget(details);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  // Starting widths of the list and the details; neither side can be collapsed.
  splitter->setSizes({600, 380});
  splitter->setChildrenCollapsible(false);

  message_ = new QLabel(this);
  message_->setObjectName("Message");
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  add_ = new QPushButton("&New question...", this);
  add_->setObjectName("NewQuestion");
  edit_ = new QPushButton("&Edit question...", this);
  edit_->setObjectName("EditQuestion");
  record_ = new QPushButton("&Record the last run", this);
  record_->setObjectName("RecordRun");
  assemble_ = new QPushButton("&Assemble a test...", this);
  assemble_->setObjectName("Assemble");
  assemble_->setToolTip("Ctrl+P: the questions chosen in the list (or rules) printed as a test in versions");
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("Close");
  // Enter does not press any of the window's buttons.
  for (QPushButton* b : {add_, edit_, record_, assemble_, close}) b->setAutoDefault(false);
  // Ctrl+N belongs to the button; Ctrl+E, Ctrl+P, Ctrl+F and Ctrl+W are shortcuts of the window.
  add_->setShortcut(QKeySequence::New);
  edit_->setToolTip("Ctrl+E, or Enter on the list");
  add_->setToolTip("Ctrl+N");
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, this, [this] { editQuestion(); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this), &QShortcut::activated, this, [this] { assemble(); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this, [this] {
    search_->setFocus();
    search_->selectAll();
  });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, &QDialog::close);
  // Enter on the list edits the chosen question.
  auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), list_);
  // Return edits only while the list has focus, so elsewhere it keeps its usual role.
  enter->setContext(Qt::WidgetShortcut);
  connect(enter, &QShortcut::activated, this, [this] { editQuestion(); });
  connect(add_, &QPushButton::clicked, this, [this] { newQuestion(); });
  connect(edit_, &QPushButton::clicked, this, [this] { editQuestion(); });
  connect(record_, &QPushButton::clicked, this, [this] { recordRun(); });
  connect(assemble_, &QPushButton::clicked, this, [this] { assemble(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Recording needs the desktop's results, so the button shows only with a desktop.
  record_->setVisible(desktop_ != nullptr);

  auto* top = new QHBoxLayout;
  top->addWidget(bankName_, 1);
  top->addWidget(open);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(edit_);
  buttons->addWidget(record_);
  buttons->addWidget(assemble_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(filters);
  layout->addWidget(splitter, 1);
  layout->addWidget(message_);
  layout->addLayout(buttons);

  chainTabOrder({search_, topic_, minP_, maxP_, lastUse_, list_, details, add_, edit_, record_, assemble_, open, close});
  // With a desktop, its bank location is used and the where argument is not.
  openBank(desktop_ ? desktop_->bankWhere() : where);
  fitToScreen(this, QSize(1000, 700), parent);
  search_->setFocus();
}

// A message that is not a problem drops the red colour a problem left.
void BankWindow::say(const QString& text, bool problem) {
  message_->setText(text);
  message_->setStyleSheet(problem ? "color: #a01010;" : "");
}

// Drops the old bank, its damage and its polling before anything else, so nothing of the old bank
// remains if the new one fails. A missing file is not created here (create is false). Returns true
// only when a bank opened; search runs either way, so the list is emptied when there is no bank.
bool BankWindow::openBank(const std::string& where) {
  where_ = where;
  bank_.reset();
  damage_.clear();
  checkPoll_->stop();
  if (desktop_) desktop_->bankLocation = where;
  // A server's address is shown without its password.
  const bool server = bank::isPostgresUrl(where);
  // A server's address is shown with hidePassword applied; a file's path as it is.
  const QString shown = toQ(server ? bank::hidePassword(where) : where);
  bankName_->setText("Bank: " + shown);
  // The title carries a file's name without its folder, or a server's whole shown address.
  setWindowTitle("Item Bank - " + (server ? shown : toQ(std::filesystem::path(where).filename().string())));
  bankName_->setToolTip(shown);
  bool ok = false;
  std::error_code ec;
  // Only a file path is tested for existence; a server address goes straight to opening.
  if (!bank::isPostgresUrl(where) && !std::filesystem::exists(where, ec)) {
    say("There is no bank at " + toQ(where) +
            " yet. New question or Record the last run makes it; Open bank opens another.",
        false);
  } else {
    try {
      bank::BankOptions options;
      options.create = false;
      bank_.emplace(bank::Bank::open(where, options));
      say(QString(), false);
      ok = true;
      // Only a bank file gets the background check.
      if (!server) checkInBackground();
    } catch (const bank::BankError& e) {
      say("The bank cannot be opened: " + toQ(e.what()), true);
    }
  }
  search();
  return ok;
}

// The lambda copies where_, so the check's thread does not read the member.
void BankWindow::checkInBackground() {
  // A bank opened before waits here for its check (a second at most).
  check_ = std::async(std::launch::async, [where = where_] { return bank::Bank::checkFile(where); });
  checkPoll_->start();
}

// Returns without waiting until the check is done; then stops polling. An empty result means
// nothing was found. Example: "file is damaged" is shown as "File is damaged. Its questions are
// shown; nothing is written to it."
void BankWindow::takeCheck() {
  if (!check_.valid() || check_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  checkPoll_->stop();
  const std::string problem = check_.get();
  if (problem.empty()) return;
  damage_ = toQ(problem);
  damage_[0] = damage_[0].toUpper();
  say(damage_ + ". Its questions are shown; nothing is written to it.", true);
}

// Refuses while damage_ is set. Otherwise it gives the open bank, or opens where_ with the default
// options rather than openBank's create = false, which is the way New question makes a bank that
// did not exist.
bank::Bank* BankWindow::writableBank() {
  if (!damage_.isEmpty()) {
    say(damage_ + ". Nothing is written to it.", true);
    return nullptr;
  }
  if (bank_) return &*bank_;
  try {
    bank_.emplace(bank::Bank::open(where_));
    return &*bank_;
  } catch (const bank::BankError& e) {
    say("The bank cannot be opened: " + toQ(e.what()), true);
    return nullptr;
  }
}

// The ids follow the list's order top to bottom, not the order rows were selected in: selecting
// row 5 and then row 2 gives row 2's id first.
std::vector<bank::QuestionId> BankWindow::chosenForTest() const {
  std::vector<int> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  std::vector<bank::QuestionId> ids;
  for (const int row : rows)
    if (const QTableWidgetItem* item = list_->item(row, kId)) ids.push_back(item->text().toLongLong());
  return ids;
}

// Refuses without an open bank. The dialog deletes itself when closed, and open shows it
// window-modal and returns at once.
AssembleDialog* BankWindow::assemble() {
  if (!bank_) {
    say("Open a bank first: a test is assembled from its questions.", true);
    return nullptr;
  }
  // The test goes into the program folder; without the desktop, beside the bank file.
  std::filesystem::path folder = std::filesystem::current_path();
  if (desktop_) folder = desktop_->folder().root();
  else if (!bank::isPostgresUrl(where_)) folder = std::filesystem::absolute(where_).parent_path();
  auto* dialog = new AssembleDialog(*bank_, folder, chosenForTest(), desktop_ ? &desktop_->ui() : nullptr,
                                    desktop_ ? &desktop_->starter() : nullptr, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

// The id comes from the ID cell's stored number; 0 means no current row.
bank::QuestionId BankWindow::chosen() const {
  const int row = list_->currentRow();
  if (row < 0 || !list_->item(row, kId)) return 0;
  return list_->item(row, kId)->data(Qt::UserRole).toLongLong();
}

// Signals of the list are blocked while it is refilled, so showQuestion does not run for each row;
// it runs once at the end.
void BankWindow::search() {
  const bank::QuestionId was = chosen();
  const QSignalBlocker quiet(list_);
  list_->setRowCount(0);
  std::vector<bank::ListedQuestion> listed;
  if (bank_) {
    bank::ListQuery query;
    query.search = fromQ(search_->text());
    query.topic = fromQ(topic_->text().trimmed());
    // 0 to 1 is every question, also those never given (they have no p).
    if (minP_->value() > 0) query.minP = minP_->value() - 1e-9;
    if (maxP_->value() < 1) query.maxP = maxP_->value() + 1e-9;
    // A combo box with no current item gives -1, which falls back to the first entry.
    const LastUse& use = kLastUses[std::max(0, lastUse_->currentIndex())];
    // Today's date moved back by the choice's months, as an ISO date for the query.
    const QString since = QDate::currentDate().addMonths(-use.months).toString(Qt::ISODate);
    if (use.use == Use::Within) query.givenSince = fromQ(since);
    if (use.use == Use::NotWithin) query.notGivenSince = fromQ(since);
    query.neverGiven = use.use == Use::Never;
    // A list of the whole of a large bank would say nothing and take long
    // to fill: one more than is shown tells that there are more.
    query.limit = kShown + 1;
    try {
      listed = bank_->list(query);
    } catch (const bank::BankError& e) {
      say("The bank cannot be searched: " + toQ(e.what()), true);
    }
  }
  // With 1001 questions returned, 1000 are listed and the count says "the first".
  const bool more = listed.size() > static_cast<std::size_t>(kShown);
  if (more) listed.resize(static_cast<std::size_t>(kShown));
  list_->setRowCount(static_cast<int>(listed.size()));
  int chosenRow = -1, failing = 0;
  for (int r = 0; r < list_->rowCount(); ++r) {
    const bank::ListedQuestion& l = listed[static_cast<std::size_t>(r)];
    // The question chosen before the search stays chosen when it is still listed.
    if (l.id == was) chosenRow = r;
    failing += l.keepsFailing ? 1 : 0;
    auto* id = cell(QString::number(l.id), true);
    // The id is also kept as a number, which chosen and chooseQuestion read.
    id->setData(Qt::UserRole, static_cast<qlonglong>(l.id));
    list_->setItem(r, kId, id);
    list_->setItem(r, kTopic, cell(toQ(l.topic)));
    list_->setItem(r, kQuestion, cell(toQ(l.firstWords)));
    list_->item(r, kQuestion)->setToolTip(toQ(l.firstWords));
    list_->setItem(r, kGiven, cell(QString::number(l.timesGiven), true));
    list_->setItem(r, kLastP, cell(l.lastP ? QString::number(*l.lastP, 'f', 2) : QStringLiteral("-"), true));
    list_->setItem(r, kLastGiven, cell(toQ(l.lastGiven)));
    list_->setItem(r, kFailing, cell(l.keepsFailing ? QStringLiteral("keeps failing") : QString()));
    // Every cell of a row that keeps failing is shaded.
    if (l.keepsFailing)
      for (int c = 0; c < kColumns; ++c) list_->item(r, c)->setBackground(QColor(0xff, 0xe0, 0xd0));
  }
  // Examples: 1 question with 1 failing reads "Listed: 1 question, 1 keep failing (shaded)"; 1001
  // returned reads "Listed: the first 1000 questions; narrow the search for the rest".
  count_->setText(QStringLiteral("&Listed: %1%2 question%3%4")
                      .arg(more ? QStringLiteral("the first ") : QString())
                      .arg(listed.size())
                      .arg(listed.size() == 1 ? "" : "s")
                      .arg((failing ? QStringLiteral(", %1 keep failing (shaded)").arg(failing) : QString()) +
                           (more ? QStringLiteral("; narrow the search for the rest") : QString())));
  // Without the earlier question in the list, the first row is chosen.
  if (chosenRow < 0 && list_->rowCount() > 0) chosenRow = 0;
  // Signals are still blocked here, which is why showQuestion is called by hand below.
  if (chosenRow >= 0) list_->setCurrentCell(chosenRow, kId);
  edit_->setEnabled(chosenRow >= 0);
  // Record is enabled only with a desktop that has results.
  record_->setEnabled(desktop_ && desktop_->lastResults);
  showQuestion();
}

// An id not in the list leaves the current row as it is.
void BankWindow::chooseQuestion(bank::QuestionId id) {
  for (int r = 0; r < list_->rowCount(); ++r)
    if (list_->item(r, kId)->data(Qt::UserRole).toLongLong() == id) list_->setCurrentCell(r, kId);
}

// Clears the preview, revisions and chart first, so no bank or no row leaves them empty.
void BankWindow::showQuestion() {
  const bank::QuestionId id = chosen();
  revisions_->setRowCount(0);
  preview_->clear();
  chart_->setRows({});
  edit_->setEnabled(id != 0);
  if (!bank_ || id == 0) return;
  try {
    const auto current = bank_->question(id);
    if (!current) return;
    const QSignalBlocker quiet(revisions_);
    // One row per revision, newest first: revision 3 fills rows with 3, 2 and 1. A revision that
    // cannot be read keeps only its number.
    revisions_->setRowCount(current->revision);
    for (int r = current->revision; r >= 1; --r) {
      const auto stored = r == current->revision ? current : bank_->question(id, r);
      const int row = current->revision - r;
      revisions_->setItem(row, 0, cell(QString::number(r), true));
      if (!stored) continue;
      revisions_->setItem(row, 1, cell(toQ(stored->key)));
      revisions_->setItem(row, 2, cell(toQ(stored->madeBy)));
      revisions_->setItem(row, 3, cell(toQ(stored->madeAt)));
    }
    // With the revisions table's signals blocked, this does not show the revision; the next line
    // does.
    revisions_->setCurrentCell(0, 0);
    showRevision(current->revision);
    chart_->setRows(bank_->questionHistory(id));
  } catch (const bank::BankError& e) {
    say("The bank cannot be read: " + toQ(e.what()), true);
  }
}

// The document is cleared before the images are added, so names from another question do not
// linger; an image that does not decode is skipped.
void BankWindow::showRevision(int revision) {
  const bank::QuestionId id = chosen();
  if (!bank_ || id == 0) return;
  try {
    const auto stored = bank_->question(id, revision);
    if (!stored) return;
    // The images the text names come from the bank.
    QTextDocument* document = preview_->document();
    document->clear();
    for (const auto& [name, bytes] : stored->question.images) {
      QImage image;
      if (image.loadFromData(QByteArray::fromStdString(bytes)))
        document->addResource(QTextDocument::ImageResource, QUrl(toQ(name)), image);
    }
    preview_->setHtml(QStringLiteral("<p><small>Question %1, revision %2%3</small></p>")
                          .arg(id)
                          .arg(revision)
                          .arg(stored->question.title.empty() ? QString() : ": " + escaped(toQ(stored->question.title))) +
                      printedQuestion(*stored));
  } catch (const bank::BankError& e) {
    say("The bank cannot be read: " + toQ(e.what()), true);
  }
}

// Nothing opens when the bank cannot be written. The editor is window-modal and deletes itself
// when closed. After a save the list is searched again and the saved question chosen in it.
QuestionEditor* BankWindow::openEditor(std::optional<bank::StoredQuestion> stored) {
  bank::Bank* b = writableBank();
  if (!b) return nullptr;
  auto* editor = new QuestionEditor(*b, std::move(stored), this);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->setWindowModality(Qt::WindowModal);
  connect(editor, &QuestionEditor::saved, this, [this](bank::QuestionId id) {
    say(QStringLiteral("Question %1 saved.").arg(id), false);
    search();
    chooseQuestion(id);
  });
  editor->show();
  return editor;
}

// Nothing opens without a bank or a chosen row, or when the question cannot be read.
QuestionEditor* BankWindow::editQuestion() {
  const bank::QuestionId id = chosen();
  if (!bank_ || id == 0) return nullptr;
  std::optional<bank::StoredQuestion> stored;
  try {
    stored = bank_->question(id);
  } catch (const bank::BankError& e) {
    say("The bank cannot be read: " + toQ(e.what()), true);
  }
  if (!stored) return nullptr;
  return openEditor(std::move(stored));
}

QuestionEditor* BankWindow::newQuestion() { return openEditor(std::nullopt); }

// The desktop records into this window's bank. Without an open bank beforehand, the recording made
// it, so the bank is opened again rather than only searched.
void BankWindow::recordRun() {
  if (!desktop_) return;
  if (!desktop_->lastResults) {
    say("Nothing to record yet: select answer files and click Process first.", true);
    return;
  }
  // The desktop records into the bank this window shows.
  desktop_->bankLocation = where_;
  const bool existed = bank_.has_value();
  const std::string said = desktop_->recordLastRun();
  if (existed)
    search();
  else
    openBank(where_);  // recording made it
  // The message counts as a problem when it begins with "not recorded".
  say(toQ(said), said.rfind("not recorded", 0) == 0);
}

}  // namespace veltrane::qt
