/*
 * Assembles a printed test from a bank in one modal dialog: the questions come either from the
 * list chosen in the Bank window or from a rules table, the test's settings come from a form, and
 * a preview shows one version's booklet page. Every edit calls changed(), which drops the current
 * plan and restarts a 400 ms single-shot timer; its timeout runs preview(), which goes request() →
 * plan() → showVersion() → showPage(). request_, plan_, pages_, pageImage_ and refusal_ carry
 * state between these steps. print() runs preview() again and then writes the files only from the
 * plan it just made.
 */
#include "qt/assemble_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>

#include "app/paper_commands.h"
#include "app/program_starter.h"
#include "bank/question_files.h"
#include "core/ui.h"
#include "input/import_answer_file.h"
#include "paper/assemble_pdf.h"
#include "qt/qt_text.h"

namespace veltrane::qt {

namespace {

namespace fs = std::filesystem;

// Column indexes of the rules table; kRuleColumns is the column count (6), matching the six
// entries of kRuleLabels.
enum { kHeading, kTopic, kCount, kPLow, kPHigh, kDays, kRuleColumns };
const QStringList kRuleLabels = {"Heading", "Topic", "Count", "p from", "p to", "Not given for (days)"};
// Each list item keeps its question id under this role; request() reads it back, so the list's
// text can be anything.
constexpr int kIdRole = Qt::UserRole;

// Sets the tab order pair by pair, each widget after the one before it; a list of one widget or
// none sets nothing.
void chainTabOrder(std::initializer_list<QWidget*> widgets) {
  QWidget* before = nullptr;
  for (QWidget* w : widgets) {
    if (before) QWidget::setTabOrder(before, w);
    before = w;
  }
}

// Auto-default is turned off, so no button becomes the dialog's default and Enter in a field does
// not press one.
QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

// The label's & letter moves the focus to its buddy widget.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

// A cell of the rules as the rules file has it: a number where it reads as
// one, else the text (which the rules' checks then name).
nlohmann::json ruleValue(const QString& text, bool whole) {
  // With whole set, "5" gives 5 but "2.5" fails and falls through to the text "2.5"; without it,
  // "0.3" gives 0.3.
  bool ok = false;
  if (whole) {
    const long long n = text.toLongLong(&ok);
    if (ok) return n;
  } else {
    const double x = text.toDouble(&ok);
    if (ok) return x;
  }
  return fromQ(text);
}

// A cell that was never filled has no item and reads as an empty string; any other cell is
// trimmed.
QString cellText(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->text().trimmed() : QString();
}

}  // namespace

AssembleDialog::AssembleDialog(bank::Bank& bank, fs::path folder, const std::vector<bank::QuestionId>& chosen, Ui* ui,
                               ProgramStarter* starter, QWidget* parent)
    : QDialog(parent), bank_(bank), folder_(std::move(folder)), ui_(ui), starter_(starter) {
  setObjectName("Assemble");
  setWindowTitle("Assemble a test - " + toQ(bank.name()));
  setModal(true);

  // ---- the questions: chosen in the Bank window, or by rules
  byQuestions_ = new QRadioButton("&Questions chosen in the list", this);
  byQuestions_->setObjectName("ByQuestions");
  byRules_ = new QRadioButton("&Rules", this);
  byRules_->setObjectName("ByRules");
  auto* pickGroup = new QButtonGroup(this);
  pickGroup->addButton(byQuestions_);
  pickGroup->addButton(byRules_);

  questions_ = new QListWidget(this);
  questions_->setObjectName("Questions");
  questions_->setToolTip("The test's questions in the order they print in version A");
  // Each row shows the id, then the stem as plain text (the title for an untyped question) with
  // its whitespace collapsed; an id the bank does not know shows the number alone.
  for (const bank::QuestionId id : chosen) {
    QString text = QString::number(id);
    if (const auto q = bank.question(id)) {
      std::string words = bank::plainText(q->question.stemHtml);
      if (!q->typed) words = q->question.title;
      text += "   " + toQ(words).simplified();
    }
    auto* item = new QListWidgetItem(text, questions_);
    item->setData(kIdRole, QVariant::fromValue<qlonglong>(id));
    item->setToolTip(item->text());
  }
  questions_->setCurrentRow(0);
  auto* up = button("Move &up", "MoveUp", this);
  auto* down = button("Move do&wn", "MoveDown", this);
  auto* remove = button("Remo&ve", "RemoveQuestion", this);
  remove->setToolTip("Takes the question out of this test (Delete); the bank keeps it");
  connect(up, &QPushButton::clicked, this, [this] { moveQuestion(-1); });
  connect(down, &QPushButton::clicked, this, [this] { moveQuestion(1); });
  auto removeCurrent = [this] {
    // With an empty list currentRow is -1, takeItem returns null and deleting null does nothing.
    delete questions_->takeItem(questions_->currentRow());
    changed();
  };
  connect(remove, &QPushButton::clicked, this, removeCurrent);
  // The WidgetShortcut context makes Delete act only while the list has focus, so Delete still
  // edits text in the line edits.
  auto* del = new QShortcut(QKeySequence::Delete, questions_);
  del->setContext(Qt::WidgetShortcut);
  connect(del, &QShortcut::activated, this, removeCurrent);
  auto* questionsPage = new QWidget(this);
  auto* questionButtons = new QHBoxLayout;
  questionButtons->addWidget(up);
  questionButtons->addWidget(down);
  questionButtons->addWidget(remove);
  questionButtons->addStretch(1);
  auto* questionsLayout = new QVBoxLayout(questionsPage);
  questionsLayout->setContentsMargins(0, 0, 0, 0);
  questionsLayout->addWidget(questions_, 1);
  questionsLayout->addLayout(questionButtons);

  rules_ = new QTableWidget(0, kRuleColumns, this);
  rules_->setObjectName("Rules");
  rules_->setHorizontalHeaderLabels(kRuleLabels);
  rules_->verticalHeader()->hide();
  rules_->setTabKeyNavigation(false);  // Tab leaves the table; arrows and F2 edit it
  rules_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  rules_->horizontalHeader()->setSectionResizeMode(kTopic, QHeaderView::Stretch);
  rules_->setToolTip("Per rule: how many questions on the topic (blank: any), within a p range where the bank "
                     "knows p, not given to the section for that many days; each rule prints under its heading");
  // A new row starts with count 5, p from 0 to 1 and no day limit; the first call comes before
  // itemChanged is connected, so it starts no preview.
  auto addRule = [this] {
    const int row = rules_->rowCount();
    rules_->insertRow(row);
    const QString defaults[kRuleColumns] = {"", "", "5", "0", "1", ""};
    for (int c = 0; c < kRuleColumns; ++c) rules_->setItem(row, c, new QTableWidgetItem(defaults[c]));
    rules_->setCurrentCell(row, kTopic);
  };
  addRule();
  auto* addRuleButton = button("Add ru&le", "AddRule", this);
  auto* removeRule = button("Remove rul&e", "RemoveRule", this);
  auto* rulesFile = button("Rules &file...", "RulesFile", this);
  connect(addRuleButton, &QPushButton::clicked, this, [this, addRule] {
    addRule();
    changed();
  });
  connect(removeRule, &QPushButton::clicked, this, [this] {
    // A row is removed only when one is current, but changed() runs either way.
    if (rules_->currentRow() >= 0) rules_->removeRow(rules_->currentRow());
    changed();
  });
  connect(rulesFile, &QPushButton::clicked, this, [this] {
    const QString file =
        QFileDialog::getOpenFileName(this, "Rules file", toQ(folder_.string()), "Rules (*.json);;All files (*)");
    // A cancelled file dialog returns an empty name and loads nothing.
    if (!file.isEmpty()) loadRules(fromQ(file));
  });
  connect(rules_, &QTableWidget::itemChanged, this, [this] { changed(); });
  section_ = new QLineEdit(this);
  section_->setObjectName("Section");
  section_->setPlaceholderText("the class, as recorded");
  section_->setToolTip("The class or section the test is for; \"Not given for\" looks at its history");
  auto* rulesPage = new QWidget(this);
  auto* ruleButtons = new QHBoxLayout;
  ruleButtons->addWidget(addRuleButton);
  ruleButtons->addWidget(removeRule);
  ruleButtons->addWidget(rulesFile);
  ruleButtons->addStretch(1);
  auto* sectionRow = new QHBoxLayout;
  sectionRow->addWidget(buddyLabel("Sectio&n:", section_, this));
  sectionRow->addWidget(section_, 1);
  auto* rulesLayout = new QVBoxLayout(rulesPage);
  rulesLayout->setContentsMargins(0, 0, 0, 0);
  rulesLayout->addWidget(rules_, 1);
  rulesLayout->addLayout(ruleButtons);
  rulesLayout->addLayout(sectionRow);

  auto* pickStack = new QStackedWidget(this);
  pickStack->addWidget(questionsPage);
  pickStack->addWidget(rulesPage);
  // Only byRules_ is connected: the exclusive group unchecks it when byQuestions_ is checked, so
  // its toggled signal covers both switches.
  connect(byRules_, &QRadioButton::toggled, this, [this, pickStack](bool on) {
    pickStack->setCurrentIndex(on ? 1 : 0);
    changed();
  });
  (chosen.empty() ? byRules_ : byQuestions_)->setChecked(true);
  // Checking byQuestions_ leaves byRules_ unchecked and fires no toggled signal, so the stack's
  // page is also set here.
  pickStack->setCurrentIndex(chosen.empty() ? 1 : 0);

  auto* pickBox = new QGroupBox("Questions", this);
  auto* radios = new QHBoxLayout;
  radios->addWidget(byQuestions_);
  radios->addWidget(byRules_);
  radios->addStretch(1);
  auto* pickLayout = new QVBoxLayout(pickBox);
  pickLayout->addLayout(radios);
  pickLayout->addWidget(pickStack, 1);

  // ---- the test
  title_ = new QLineEdit(this);
  title_->setObjectName("Title");
  name_ = new QLineEdit(this);
  name_->setObjectName("Name");
  name_->setToolTip("The folder PRINTOUT/NAME and the files' names; blank: from the title");
  versions_ = new QLineEdit("A-D", this);
  versions_->setObjectName("Versions");
  versions_->setToolTip("A alone, or letters such as A-D or A,B,C; version A prints the questions as picked");
  seed_ = new QLineEdit(this);
  seed_->setObjectName("Seed");
  // Up to 19 digits are accepted, and the largest such number, 9999999999999999999, is below 2^64,
  // so toULongLong in request() parses any text this validator lets in.
  seed_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,19}"), seed_));
  seed_->setPlaceholderText("drawn when blank");
  seed_->setToolTip("The same seed makes the same versions (and the same pick by rules) again");
  paper_ = new QComboBox(this);
  paper_->setObjectName("Paper");
  paper_->addItems({"A4", "US letter"});
  idDigits_ = new QSpinBox(this);
  idDigits_->setObjectName("IdDigits");
  idDigits_->setRange(0, 9);
  idDigits_->setValue(9);
  idDigits_->setToolTip("Columns of the student ID on the answer sheet");
  instructions_ = new QPlainTextEdit(this);
  instructions_->setObjectName("Instructions");
  instructions_->setTabChangesFocus(true);
  instructions_->setPlaceholderText("blank: choose one answer to each question and fill its circle ...");
  // Three text lines high, plus 12 pixels for the frame.
  instructions_->setFixedHeight(instructions_->fontMetrics().lineSpacing() * 3 + 12);
  // The name's placeholder shows the safe name made from the title, which is what a blank name
  // becomes.
  connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) {
    name_->setPlaceholderText(toQ(import::safeName(fromQ(text.trimmed()), import::kCodeTitleLength)));
    changed();
  });
  for (QLineEdit* e : {name_, versions_, seed_}) connect(e, &QLineEdit::textChanged, this, [this] { changed(); });
  connect(paper_, &QComboBox::currentIndexChanged, this, [this] { changed(); });
  connect(idDigits_, &QSpinBox::valueChanged, this, [this] { changed(); });
  connect(instructions_, &QPlainTextEdit::textChanged, this, [this] { changed(); });

  auto* testBox = new QGroupBox("Test", this);
  auto* form = new QFormLayout(testBox);
  form->addRow(buddyLabel("&Title:", title_, this), title_);
  form->addRow(buddyLabel("Na&me:", name_, this), name_);
  auto* versionRow = new QHBoxLayout;
  versionRow->addWidget(versions_, 1);
  versionRow->addWidget(buddyLabel("See&d:", seed_, this));
  versionRow->addWidget(seed_, 1);
  form->addRow(buddyLabel("Ver&sions:", versions_, this), versionRow);
  auto* paperRow = new QHBoxLayout;
  paperRow->addWidget(paper_, 1);
  paperRow->addWidget(buddyLabel("&ID digits:", idDigits_, this));
  paperRow->addWidget(idDigits_);
  form->addRow(buddyLabel("P&aper:", paper_, this), paperRow);
  form->addRow(buddyLabel("Instructi&ons:", instructions_, this), instructions_);

  // ---- the preview
  shownVersion_ = new QComboBox(this);
  shownVersion_->setObjectName("ShownVersion");
  page_ = new QSpinBox(this);
  page_->setObjectName("Page");
  page_->setRange(1, 1);
  pagesLabel_ = new QLabel(this);
  // A different version rebuilds the booklet; a different page only renders again.
  connect(shownVersion_, &QComboBox::currentIndexChanged, this, [this] { showVersion(); });
  connect(page_, &QSpinBox::valueChanged, this, [this] { showPage(); });
  picture_ = new QLabel(this);
  picture_->setObjectName("PagePicture");
  picture_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("PageView");
  scroll_->setWidget(picture_);
  scroll_->setWidgetResizable(true);
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->setMinimumWidth(300);
  // The page fills the view's width: its height scrolls, never its width.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setFocusPolicy(Qt::StrongFocus);  // arrows and Page Up/Down scroll the page
  auto* previewBox = new QGroupBox("Booklet as it will print", this);
  auto* previewBar = new QHBoxLayout;
  previewBar->addWidget(buddyLabel("Version s&hown:", shownVersion_, this));
  previewBar->addWidget(shownVersion_);
  previewBar->addSpacing(12);
  previewBar->addWidget(buddyLabel("Pa&ge:", page_, this));
  previewBar->addWidget(page_);
  previewBar->addWidget(pagesLabel_);
  previewBar->addStretch(1);
  auto* previewLayout = new QVBoxLayout(previewBox);
  previewLayout->addLayout(previewBar);
  previewLayout->addWidget(scroll_, 1);

  // ---- message and buttons
  message_ = new QLabel(this);
  message_->setObjectName("Message");
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* printButton = button("&Print", "Print", this);
  printButton->setToolTip("Writes the booklets, sheets, keys and index files into PRINTOUT");
  auto* close = button("&Close", "Close", this);
  connect(printButton, &QPushButton::clicked, this, [this] { print(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Ctrl+W closes the dialog as Close does.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, &QDialog::reject);

  auto* left = new QVBoxLayout;
  left->addWidget(pickBox, 1);
  left->addWidget(testBox);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 4);
  columns->addWidget(previewBox, 5);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(message_, 1);
  buttons->addWidget(printButton);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addLayout(buttons);

  // The tab order follows the layout: choice of questions, the list or the table, the test's form,
  // the preview, then the buttons.
  chainTabOrder({byQuestions_, byRules_, questions_, up, down, remove, rules_, addRuleButton, removeRule, rulesFile,
                 section_, title_, name_, versions_, seed_, paper_, idDigits_, instructions_, shownVersion_, page_,
                 scroll_, printButton, close});

  // Edits less than 400 ms apart start one preview between them, not one each.
  later_.setSingleShot(true);
  later_.setInterval(400);
  connect(&later_, &QTimer::timeout, this, [this] { preview(); });

  QSize size(1000, 720);
  // The window is kept within the screen's free area less a margin: on an area of 1366×728 the
  // bound is 1342×680, giving 1000×680.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(24, 48));
  resize(size);
  title_->setFocus();
  say(chosen.empty() ? "No question is chosen in the list: the rules pick the test. Type its title."
                     : QString("%1 questions from the list; set their order, then type the test's title.")
                           .arg(chosen.size()),
      false);
}

AssembleDialog::~AssembleDialog() = default;

// Zero while no booklet is built, as after a refused plan.
int AssembleDialog::pageCount() const { return pages_ ? pages_->pages() : 0; }

// by is -1 or 1; no current row, or a move past either end (row 0 by -1 gives -1), leaves the list
// unchanged.
void AssembleDialog::moveQuestion(int by) {
  const int row = questions_->currentRow();
  const int to = row + by;
  if (row < 0 || to < 0 || to >= questions_->count()) return;
  QListWidgetItem* item = questions_->takeItem(row);
  questions_->insertItem(to, item);
  questions_->setCurrentRow(to);
  changed();
}

// A problem shows in red; any other message in the default colour.
void AssembleDialog::say(const QString& text, bool problem) {
  message_->setText(text);
  message_->setStyleSheet(problem ? "color: #a00000" : "");
}

// The plan is dropped at once so nothing can use a plan made from older settings before the
// timer's preview replaces it.
void AssembleDialog::changed() {
  plan_.reset();
  later_.start();
}

// The file goes through the same parser as the table; on a read or parse failure the table is left
// as it was and false is returned.
bool AssembleDialog::loadRules(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    say(toQ(file.string()) + ": cannot be read", true);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bank::PickRules rules;
  try {
    rules = bank::parsePickRules(text, file.string());
  } catch (const bank::BankError& e) {
    say(toQ(e.what()), true);
    return false;
  }
  // Blocked so that refilling the table does not call changed() once per cell; changed() runs once
  // at the end.
  QSignalBlocker quiet(rules_);
  rules_->setRowCount(0);
  for (const bank::PickRule& r : rules.rules) {
    const int row = rules_->rowCount();
    rules_->insertRow(row);
    const QString cells[kRuleColumns] = {toQ(r.heading),
                                         toQ(r.topic),
                                         QString::number(r.count),
                                         QString::number(r.pLow),
                                         QString::number(r.pHigh),
                                         r.notGivenWithinDays ? QString::number(*r.notGivenWithinDays) : QString()};
    for (int c = 0; c < kRuleColumns; ++c) rules_->setItem(row, c, new QTableWidgetItem(cells[c]));
  }
  section_->setText(toQ(rules.section));
  // Checking Rules switches the stack to the table through byRules_'s toggled signal.
  byRules_->setChecked(true);
  changed();
  say(QString("%1 rules from %2.").arg(rules.rules.size()).arg(toQ(file.filename().string())), false);
  return true;
}

// Builds the request from the widgets, stopping at the first problem (title, versions, seed, then
// questions or rules) with its message shown and nullopt returned.
std::optional<AssembleRequest> AssembleDialog::request() {
  AssembleRequest r;
  r.folder = folder_;
  r.title = fromQ(title_->text().trimmed());
  r.name = fromQ(name_->text().trimmed());
  if (r.title.empty()) {
    say("Type the test's title.", true);
    return std::nullopt;
  }
  try {
    r.letters = versionLetters(fromQ(versions_->text()));
  } catch (const AssembleRefusal& e) {
    // Only what follows the first ": " of the refusal is shown, after the prefix "Versions: ".
    say("Versions: " + toQ(e.what.substr(e.what.find(':') + 2)), true);
    return std::nullopt;
  }
  // A blank seed is drawn once and shown, so that the preview and the print agree.
  if (seed_->text().isEmpty()) {
    // Blocked because changed() would reset plan_ and restart the timer while preview() is
    // building a plan from this very seed.
    QSignalBlocker quiet(seed_);
    seed_->setText(QString::number(std::random_device{}()));
  }
  bool ok = false;
  r.seed = seed_->text().toULongLong(&ok);
  if (!ok) {
    say("Seed: expected a whole number.", true);
    return std::nullopt;
  }
  // Index 1 of the paper combo is US letter.
  r.letterPaper = paper_->currentIndex() == 1;
  r.idDigits = idDigits_->value();
  r.instructions = fromQ(instructions_->toPlainText().trimmed());
  if (byQuestions_->isChecked()) {
    for (int i = 0; i < questions_->count(); ++i)
      r.questions.push_back(std::to_string(questions_->item(i)->data(kIdRole).toLongLong()));
    if (r.questions.empty()) {
      say("No question is left: choose questions in the Bank window's list, or use rules.", true);
      return std::nullopt;
    }
  } else {
    // The table as a rules file has it, checked by the same rules.
    nlohmann::json doc;
    // The section key is written only when the field has text.
    if (!section_->text().trimmed().isEmpty()) doc["section"] = fromQ(section_->text().trimmed());
    doc["rules"] = nlohmann::json::array();
    for (int row = 0; row < rules_->rowCount(); ++row) {
      nlohmann::json rule;
      rule["heading"] = fromQ(cellText(rules_, row, kHeading));
      rule["topic"] = fromQ(cellText(rules_, row, kTopic));
      rule["count"] = ruleValue(cellText(rules_, row, kCount), true);
      const QString low = cellText(rules_, row, kPLow), high = cellText(rules_, row, kPHigh);
      // Blank p cells become 0 and 1, the same range a new row starts with.
      rule["p"] = {ruleValue(low.isEmpty() ? "0" : low, false), ruleValue(high.isEmpty() ? "1" : high, false)};
      // The day limit is written only when its cell has text.
      if (const QString days = cellText(rules_, row, kDays); !days.isEmpty())
        rule["not_given_within_days"] = ruleValue(days, true);
      doc["rules"].push_back(rule);
    }
    try {
      // Parsing the dumped table gives its problems the same messages a rules file gets, named
      // "the rules".
      r.rules = bank::parsePickRules(doc.dump(), "the rules");
    } catch (const bank::BankError& e) {
      say(toQ(e.what()), true);
      return std::nullopt;
    }
  }
  return r;
}

// Either kind of refusal is kept in refusal_ for print() and shown; no plan is returned.
std::optional<AssemblyPlan> AssembleDialog::plan(const AssembleRequest& request) {
  refusal_.clear();
  try {
    return planAssembly(bank_, request);
  } catch (const AssembleRefusal& r) {
    refusal_ = r.what;
  } catch (const bank::BankError& e) {
    refusal_ = e.what();
  }
  say(toQ(refusal_), true);
  return std::nullopt;
}

bool AssembleDialog::preview() {
  // Stopped so that a pending timeout does not build the same preview a second time.
  later_.stop();
  refusal_.clear();
  request_ = request();
  plan_ = request_ ? plan(*request_) : std::nullopt;
  // Without a plan every shown page and version is cleared, so nothing of an older plan stays on
  // screen.
  if (!plan_) {
    pages_.reset();
    pageImage_ = QImage();
    picture_->clear();
    pagesLabel_->clear();
    QSignalBlocker quiet(shownVersion_);
    shownVersion_->clear();
    return false;
  }
  // The letter shown before is kept across rebuilds; a letter the new plan lacks gives -1 from
  // findText and max turns it into the first version.
  const QString shown = shownVersion_->currentText();
  {
    // Blocked so that filling the combo does not rebuild the booklet once per letter;
    // showVersion() runs once below.
    QSignalBlocker quiet(shownVersion_);
    shownVersion_->clear();
    for (const bank::VersionPlan& v : plan_->versions) shownVersion_->addItem(QString(QChar(v.letter)));
    shownVersion_->setCurrentIndex(std::max(0, shownVersion_->findText(shown)));
  }
  showVersion();
  say(QString("%1 questions, %2 version%3, seed %4; Print writes PRINTOUT/%5.")
          .arg(plan_->test.questions.size())
          .arg(plan_->versions.size())
          .arg(plan_->versions.size() == 1 ? "" : "s")
          .arg(request_->seed)
          .arg(toQ(plan_->name)),
      false);
  // A plan whose page rendered to a null image still counts as a failed preview.
  return !pageImage_.isNull();
}

void AssembleDialog::showVersion() {
  if (!plan_ || !request_) return;
  // An empty selection (-1) is read as the first version.
  const auto v = static_cast<std::size_t>(std::max(0, shownVersion_->currentIndex()));
  if (v >= plan_->versions.size()) return;
  // The print job for version v builds that version's whole booklet; the page range is reset with
  // signals blocked so the page is rendered only once, by showPage().
  const AssembleVersionPrint job = versionPrint(*plan_, *request_, v, folder_);
  pages_ = std::make_unique<paper::BookletPages>(paper::assembledBooklet(job));
  {
    QSignalBlocker quiet(page_);
    page_->setRange(1, pages_->pages());
  }
  pagesLabel_->setText(QString("of %1").arg(pages_->pages()));
  showPage();
}

void AssembleDialog::showPage() {
  if (!pages_) return;
  // The paper's width in millimetres: 215.9 for US letter, 210 for A4.
  const double widthMm = request_ && request_->letterPaper ? 215.9 : 210.0;
  // The picture is 8 pixels narrower than the view, and never narrower than 200.
  const int width = std::max(200, scroll_->viewport()->width() - 8);
  // The pixel width divided by the paper's width in inches: a 800-pixel view gives 792 / (210 /
  // 25.4) ≈ 95.8 per inch on A4.
  pageImage_ = pages_->render(page_->value(), width / (widthMm / 25.4));
  picture_->setPixmap(QPixmap::fromImage(pageImage_));
}

void AssembleDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The page is rendered again only when the view's width, by the same formula as showPage(),
  // differs from the current image's.
  if (pages_ && pageImage_.width() != std::max(200, scroll_->viewport()->width() - 8)) showPage();
}

// The preview is rebuilt first so that the files match the widgets as they are now; a refused plan
// writes nothing.
bool AssembleDialog::print() {
  written_.clear();
  if (!preview()) {
    if (!refusal_.empty()) say(toQ(refusal_) + "; nothing was written.", true);
    return false;
  }
  std::vector<fs::path> files;
  // Both exception types are caught, so the cursor is always restored below; after either one,
  // files stays empty and false is returned.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    files = writeAssembly(bank_, *request_, *plan_, paper::printVersion);
  } catch (const AssembleRefusal& r) {
    say(toQ(r.what) + "; nothing was written.", true);
  } catch (const bank::BankError& e) {
    say(toQ(e.what()) + "; nothing was written.", true);
  }
  QApplication::restoreOverrideCursor();
  if (files.empty()) return false;
  written_ = files;
  // The folder is taken from the first written file's parent.
  const fs::path target = files.front().parent_path();
  const std::string where = target.string();
  say(QString("Written: %1 files in %2").arg(files.size()).arg(toQ(where)), false);
  // The folder is offered only when both a Ui and a ProgramStarter were given; a failure from
  // open() is reported with the folder's path.
  if (ui_ && starter_) {
    const std::string title = "Assemble a test";
    const Answer answer = ui_->message(title,
                                       "The booklets, sheets, keys and index files of " + plan_->name +
                                           " are written to\n" + where + "\n\nOpen that folder?",
                                       Icon::Information, Buttons::YesNo, Answer::Yes);
    if (answer == Answer::Yes) {
      if (const auto failure = starter_->open({kDesktopOpener, where}))
        ui_->message(title,
                     "No program opened the folder (" + failure->description + "). The files are in\n" + where,
                     Icon::Information);
    }
  }
  return true;
}

}  // namespace veltrane::qt
