// The Bank window (F9) under QT_QPA_PLATFORM=offscreen, on a small SQLite
// bank made here: the search fields narrow the list, an edit makes a
// revision and another writer's newer one is refused with the editor's text
// kept, a new question needs a key, and "Record in the bank" records a
// Process run once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTabWidget>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/desktop.h"
#include "bank/bank.h"
#include "bank/database.h"
#include "qt/bank_window.h"
#include "qt/history_chart.h"
#include "qt/main_window.h"
#include "qt/qt_text.h"
#include "qt/qt_windows.h"
#include "qt/results_window.h"
#include "qt_test_support.h"
#include "recording_starter.h"
#include "scripted_ui.h"

namespace veltrane::qt {
namespace {

// Each question made here has the same three options with the second one right, so its key is "B"
// (the edit and new-question tests check for that letter).
bank::Question typed(const std::string& stem, std::vector<std::string> topics) {
  bank::Question q;
  q.stemHtml = "<p>" + stem + "</p>";
  q.options = {{"<p>oxygen</p>", false, false}, {"<p>carbon dioxide</p>", true, false}, {"<p>nitrogen</p>", false, false}};
  q.topics = std::move(topics);
  return q;
}

// An administration of QUIZ7's two questions: item 1 easy and working, item 2
// hard with r_it under the failing threshold.
bank::AdministrationRecord given(const std::string& date) {
  // The content hash carries the date, so the two SetUp records (2025 and 2026) stay two
  // administrations, and both show in the failing question's history chart.
  bank::AdministrationRecord a;
  a.testName = "QUIZ7";
  a.contentHash = "hash-" + date;
  a.source = "QUIZ7.ANS";
  a.date = date;
  a.students = 30;
  a.optionCount = 4;
  // The values are picked for the filters below: minP 0.5 keeps only the easy item (0.8), and maxP
  // 0.3 keeps only the hard one, because its p of 0.3 sits on the bound.
  bank::ItemRecord easy, hard;
  easy.position = 1;
  easy.key = "A";
  easy.n = 30;
  easy.p = 0.8;
  easy.rIt = 0.45;
  hard.position = 2;
  hard.key = "C";
  hard.n = 30;
  hard.p = 0.3;
  hard.rIt = 0.02;
  a.items = {easy, hard};
  return a;
}

// A row with no item in column c reads as an empty string, so a blank status cell compares equal
// to "" rather than failing.
QStringList column(QTableWidget* table, int c) {
  QStringList cells;
  for (int r = 0; r < table->rowCount(); ++r) cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
  return cells;
}

// Each test gets a fresh bank with three typed questions plus two that are known only from the two
// QUIZ7 administrations.
class BankWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    where = fromQ(dir.path() + "/bank.sqlite");
    // The user name given here is the name a conflicting writer's message shows; the edit test
    // opens a second handle as "colleague".
    bank::Bank b = open("teacher");
    plants = b.addQuestion(typed("Which gas do plants take in?", {"Biology"}));
    rate = b.addQuestion(typed("A price rises by 50% then falls by 50%: the change?", {"Maths"}));
    half = b.addQuestion(typed("What is 50 percent of 80?", {"maths", "percent"}));
    b.record(given("2025-03-01"));
    b.record(given("2026-03-01"));
    // The recorded administrations add QUIZ7's two items as questions of their own, and this reads
    // their ids in test order.
    quiz = b.testQuestions("QUIZ7");
    ASSERT_EQ(quiz.size(), 2u);
  }
  bank::Bank open(const std::string& user) const {
    bank::BankOptions o;
    o.user = user;
    return bank::Bank::open(where, o);
  }
  // With WA_DeleteOnClose off, close() only hides the window, so the unique_ptr remains its single
  // owner and nothing is deleted twice.
  std::unique_ptr<BankWindow> show() {
    auto window = std::make_unique<BankWindow>(nullptr, where);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }
  // Reads the ids back from the list's first column in the row order that is shown.
  static std::vector<bank::QuestionId> listed(BankWindow& w) {
    std::vector<bank::QuestionId> ids;
    for (const QString& id : column(w.list(), 0)) ids.push_back(id.toLongLong());
    return ids;
  }

  QTemporaryDir dir;
  std::string where;
  bank::QuestionId plants = 0, rate = 0, half = 0;
  std::vector<bank::QuestionId> quiz;
};

TEST_F(BankWindowTest, SearchFieldsNarrowTheListAndTheChosenQuestionShows) {
  auto w = show();
  EXPECT_TRUE(w->hasBank());
  // Rows come in the order the questions were added: the three typed ones, then the two from the
  // record.
  EXPECT_EQ(listed(*w), (std::vector<bank::QuestionId>{plants, rate, half, quiz[0], quiz[1]}));
  // "Keeps failing" is shown for the question under the threshold twice, and only for it.
  EXPECT_EQ(column(w->list(), 6), (QStringList{"", "", "", "", "keeps failing"}));

  struct Case {
    const char* name;
    std::function<void(BankWindow&)> set;
    std::vector<bank::QuestionId> want;
  };
  // "every word" keeps only the half question, because the rate question has "50%" but not
  // "percent"; "topic" matches the half question's lower-case "maths" as well.
  const Case cases[] = {
      {"text, any case", [](BankWindow& b) { b.searchText()->setText("PLANTS"); }, {plants}},
      {"every word", [](BankWindow& b) { b.searchText()->setText("50 percent"); }, {half}},
      {"topic", [](BankWindow& b) { b.topic()->setText("Maths"); }, {rate, half}},
      {"easy ones", [](BankWindow& b) { b.minP()->setValue(0.5); }, {quiz[0]}},
      {"hard ones", [](BankWindow& b) { b.maxP()->setValue(0.3); }, {quiz[1]}},
      {"never given", [](BankWindow& b) { b.lastUse()->setCurrentIndex(b.lastUse()->findText("Never given")); },
       {plants, rate, half}},
      {"not given for 3 years", [](BankWindow& b) { b.lastUse()->setCurrentIndex(3); }, {plants, rate, half}},
      {"text and p together", [](BankWindow& b) {
         // The text "QUIZ7" matches both recorded questions, and p ≥ 0.5 then leaves the easy one.
         b.searchText()->setText("QUIZ7");
         b.minP()->setValue(0.5);
       },
       {quiz[0]}},
  };
  // Widens every filter back to its full range before each case, so one case's setting cannot
  // narrow the next.
  auto reset = [&] {
    w->searchText()->clear();
    w->topic()->clear();
    w->minP()->setValue(0);
    w->maxP()->setValue(1);
    w->lastUse()->setCurrentIndex(0);
  };
  for (const Case& c : cases) {
    reset();
    c.set(*w);
    EXPECT_EQ(listed(*w), c.want) << c.name;
  }

  // The chosen question as it prints: stem, lettered options, the key marked.
  reset();
  // One row remains after this search, and that row becomes the chosen question shown in the
  // preview.
  w->searchText()->setText("plants");
  ASSERT_EQ(w->chosen(), plants);
  const QString printed = w->preview()->toPlainText();
  EXPECT_TRUE(printed.contains("Which gas do plants take in?")) << fromQ(printed);
  // The key mark follows option B only; the next line checks that option A (oxygen) carries no
  // mark.
  EXPECT_TRUE(printed.contains(QString::fromUtf8("B.\ncarbon dioxide\n\u2714 key"))) << fromQ(printed);
  EXPECT_FALSE(printed.contains(QString::fromUtf8("oxygen\n\u2714"))) << fromQ(printed);
  // The plants question was never given, so its history chart has no rows.
  EXPECT_TRUE(w->chart()->rows().empty());

  // The failing question's history: both administrations, oldest first.
  w->searchText()->clear();
  w->chooseQuestion(quiz[1]);
  ASSERT_EQ(w->chart()->rows().size(), 2u);
  // With rows oldest first, row 0 is 2025-03-01 and row 1 carries the hard item's r_it of 0.02.
  EXPECT_EQ(w->chart()->rows()[0].date, "2025-03-01");
  EXPECT_NEAR(w->chart()->rows()[1].rIt, 0.02, 1e-9);
}

TEST_F(BankWindowTest, AnEditMakesARevisionAndAnotherWritersNewerOneIsRefusedWithTheTextKept) {
  auto w = show();
  w->searchText()->setText("plants");
  // Opens an editor on the chosen question, which the search above made the plants question.
  QuestionEditor* editor = w->editQuestion();
  ASSERT_NE(editor, nullptr);
  editor->stem()->setPlainText("Which gas do green plants take in by day?");
  EXPECT_TRUE(editor->save());
  {
    bank::Bank b = open("teacher");
    const auto q = b.question(plants);
    ASSERT_TRUE(q);
    // Saving the first edit moves the question from revision 1 to 2, and the key stays B because
    // the options are unchanged.
    EXPECT_EQ(q->revision, 2);
    EXPECT_EQ(q->question.stemHtml, "<p>Which gas do green plants take in by day?</p>");
    EXPECT_EQ(q->key, "B");
  }
  w->searchText()->setText("green");
  ASSERT_EQ(w->chosen(), plants);
  // The revision list shows the newest revision first.
  EXPECT_EQ(column(w->revisions(), 0), (QStringList{"2", "1"}));
  EXPECT_TRUE(w->preview()->toPlainText().contains("green plants"));

  // A colleague saves revision 3 while this editor is open on revision 2.
  editor = w->editQuestion();
  ASSERT_NE(editor, nullptr);
  {
    bank::Bank colleague = open("colleague");
    bank::Question theirs = typed("Their wording", {"Biology"});
    // The colleague's edit is based on revision 2, so it becomes revision 3 while this editor
    // still holds revision 2.
    colleague.editQuestion(plants, 2, theirs);
  }
  editor->stem()->setPlainText("My own wording");
  // Row index 3 is a fourth option row, past the three the question already has.
  editor->setOption(3, "water vapour", false);
  // The save is refused because the bank is now at revision 3; the editor stays open, showing the
  // message.
  EXPECT_FALSE(editor->save());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->message()->isVisible());
  EXPECT_TRUE(editor->message()->text().contains("changed by colleague")) << fromQ(editor->message()->text());
  EXPECT_TRUE(editor->message()->text().contains("not saved")) << fromQ(editor->message()->text());
  // The refused text is kept in the editor, both the stem and the added option, so nothing typed
  // is lost.
  EXPECT_EQ(editor->stem()->toPlainText(), "My own wording");
  EXPECT_EQ(editor->options()->item(3, 1)->text(), "water vapour");
  bank::Bank b = open("teacher");
  // The bank holds the colleague's revision 3, untouched by the refused save.
  EXPECT_EQ(b.question(plants)->revision, 3);
  EXPECT_EQ(b.question(plants)->question.stemHtml, "<p>Their wording</p>");
}

TEST_F(BankWindowTest, ANewQuestionNeedsAStemTwoOptionsAndAKey) {
  auto w = show();
  struct Case {
    const char* name;
    QString stem;
    std::vector<std::pair<QString, bool>> options;
    const char* refusal;  // nullptr: saved
  };
  // In the last case the blank middle row is dropped, so Jupiter becomes the second of two options
  // and the key is "B".
  const Case cases[] = {
      {"no key", "Which planet is largest?", {{"Mars", false}, {"Jupiter", false}}, "no accepted answer"},
      {"one option", "Which planet is largest?", {{"Jupiter", true}}, "1 option"},
      {"no stem", "", {{"Mars", false}, {"Jupiter", true}}, "no stem"},
      {"a key, blank rows left out", "Which planet is <b>largest</b>?",
       {{"Mars", false}, {"", false}, {"Jupiter", true}}, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh editor is opened for each case; a refused one is closed before the next case starts.
    QuestionEditor* editor = w->newQuestion();
    ASSERT_NE(editor, nullptr) << c.name;
    editor->stem()->setPlainText(c.stem);
    for (std::size_t i = 0; i < c.options.size(); ++i)
      editor->setOption(static_cast<int>(i), c.options[i].first, c.options[i].second);
    // The topics text is split at "; " into two topics, as the saved question shows.
    editor->topics()->setText("Astronomy; Planets");
    // The count before the save lets a refusal be checked as adding no question.
    const std::size_t before = open("teacher").list({}).size();
    const bool saved = editor->save();
    EXPECT_EQ(saved, c.refusal == nullptr) << c.name;
    if (c.refusal) {
      EXPECT_TRUE(editor->message()->text().contains(c.refusal)) << c.name << ": " << fromQ(editor->message()->text());
      EXPECT_EQ(open("teacher").list({}).size(), before) << c.name;
      editor->close();
      continue;
    }
    const auto q = open("teacher").question(editor->savedId());
    ASSERT_TRUE(q);
    EXPECT_EQ(q->question.stemHtml, "<p>Which planet is <b>largest</b>?</p>");
    ASSERT_EQ(q->question.options.size(), 2u);
    EXPECT_EQ(q->key, "B");
    EXPECT_EQ(q->question.topics, (std::vector<std::string>{"Astronomy", "Planets"}));
    // After a save, the window moves its choice to the new question.
    EXPECT_EQ(w->chosen(), editor->savedId());
  }
}

TEST_F(BankWindowTest, ABankThatCannotBeOpenedGivesItsMessageAndNothingElse) {
  // The file becomes plain text throughout, so opening it as a bank fails.
  writeFile(toQ(where), QByteArray("this is not a database, only text that looks like nothing", 58).repeated(100));
  auto w = show();
  EXPECT_FALSE(w->hasBank());
  EXPECT_EQ(w->list()->rowCount(), 0);
  EXPECT_TRUE(w->message()->text().startsWith("The bank cannot be opened: ")) << fromQ(w->message()->text());
  EXPECT_TRUE(w->message()->text().contains("bank.sqlite")) << fromQ(w->message()->text());
  EXPECT_EQ(w->editQuestion(), nullptr);
  EXPECT_EQ(w->newQuestion(), nullptr);  // the damaged file is not made anew
  // The file still starts with its own text, which shows the window did not recreate or overwrite
  // it.
  EXPECT_EQ(readFile(toQ(where)).left(7), QByteArray("this is"));
}

// A file damaged deep inside (an index page no listing reads) opens quickly
// and lists; the whole-file check beside the list then names the damage, and
// nothing is written to it.
TEST_F(BankWindowTest, DamageFoundBesideTheListIsNamedAndNothingIsWritten) {
  const auto questions = static_cast<int>(open("teacher").list({}).size());
  // The root page number of the administrations_test index is read from sqlite_master, so that
  // exactly one page can be damaged.
  const std::int64_t root = bank::openSqlite(where, false, 100)
                                ->run("SELECT rootpage FROM sqlite_master WHERE name = 'administrations_test'")
                                .rows.at(0)
                                .at(0)
                                .asInt();
  QByteArray bytes = readFile(toQ(where));
  // The page offset below uses 4096-byte pages, so the file size must be a whole number of them.
  ASSERT_EQ(bytes.size() % 4096, 0);
  // SQLite numbers pages from 1, so page n starts at byte (n − 1) × 4096, and the first byte of a
  // b-tree page is its type flag.
  bytes[static_cast<qsizetype>(root - 1) * 4096] = '\x00';  // the page's type made invalid
  writeFile(toQ(where), bytes);
  auto w = show();
  EXPECT_TRUE(w->hasBank());
  EXPECT_EQ(w->list()->rowCount(), questions);
  // The whole-file check runs beside the list, so the message can arrive only after show(); the
  // wait allows up to ten seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->message()->text().contains("is damaged"); }, 10000))
      << fromQ(w->message()->text());
  EXPECT_TRUE(w->message()->text().contains("nothing is written to it")) << fromQ(w->message()->text());
  EXPECT_EQ(w->newQuestion(), nullptr);
  w->list()->selectRow(0);
  EXPECT_EQ(w->editQuestion(), nullptr);
  // The file is byte-for-byte as damaged, so neither opening it nor the refused actions wrote to
  // it.
  EXPECT_EQ(readFile(toQ(where)), bytes);
}

// Every button of the window and of the editor answers to a key.
TEST_F(BankWindowTest, EveryActionHasAKeyAndTheWindowFitsA1024By768Screen) {
  auto w = show();
  w->searchText()->setText("plants");
  QuestionEditor* editor = w->editQuestion();
  ASSERT_NE(editor, nullptr);
  // The same checks apply to the Bank window and to the question editor.
  for (QWidget* window : {static_cast<QWidget*>(w.get()), static_cast<QWidget*>(editor)}) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
      if (b->objectName() == "Cancel") continue;  // Esc
      // A button passes if its caption has an & access key or it has a shortcut of its own.
      EXPECT_TRUE(b->text().contains('&') || !b->shortcut().isEmpty()) << fromQ(b->objectName());
    }
    // The limits are below 1024×768 to leave room for the window frame.
    EXPECT_LE(window->minimumSizeHint().width(), 1000) << fromQ(window->objectName());
    EXPECT_LE(window->minimumSizeHint().height(), 700) << fromQ(window->objectName());
  }
  EXPECT_LE(w->width(), 1024);
  EXPECT_LE(w->height(), 768);
  editor->close();
}

// Under Xvfb with a window manager (scripts/xvfb_check.sh): the window as a
// teacher sees it, a question with an image chosen, then its history.
TEST_F(BankWindowTest, XvfbCheckScreenshot) {
  if (qEnvironmentVariableIsEmpty("VELTRANE_XVFB")) GTEST_SKIP() << "needs Xvfb (scripts/xvfb_check.sh)";
  {
    bank::Bank b = open("Ms Example");
    // A plain green image is encoded as PNG in memory; the question stores it under the same name
    // its img tag uses.
    QImage leaf(120, 60, QImage::Format_RGB32);
    leaf.fill(QColor(0x60, 0xb0, 0x60));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    leaf.save(&buffer, "PNG");
    bank::Question q = typed("Which gas does the leaf below take in by day?", {"Biology", "Plants"});
    q.stemHtml += "<p><img src=\"leaf.png\" alt=\"a leaf\"></p>";
    q.images["leaf.png"] = png.toStdString();
    b.addQuestion(q);
    // Adds a third, earlier administration of QUIZ7, recorded by this user.
    b.record(given("2024-03-01"));
  }
  auto w = show();
  w->searchText()->setText("leaf");
  // The pause lets the chosen question's preview paint before the screen is grabbed.
  QTest::qWait(300);
  const QRect frame = w->frameGeometry();
  // Window id 0 grabs from the whole screen, so the capture includes the window manager's frame
  // around the window's frame geometry.
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  EXPECT_LE(frame.width(), 1024);
  EXPECT_LE(frame.height(), 768);
  w->searchText()->clear();
  w->chooseQuestion(quiz[1]);
  w->findChild<QTabWidget*>("Details")->setCurrentIndex(2);
  QTest::qWait(200);
  const QPixmap history = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  QuestionEditor* editor = w->editQuestion();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  QTest::qWait(200);
  const QRect editorFrame = editor->frameGeometry();
  const QPixmap edit = QGuiApplication::primaryScreen()->grabWindow(0, editorFrame.x(), editorFrame.y(),
                                                                    editorFrame.width(), editorFrame.height());
  editor->close();
  // The captures are saved only when VELTRANE_SHOTS names a folder.
  if (const QString folder = qEnvironmentVariable("VELTRANE_SHOTS"); !folder.isEmpty()) {
    EXPECT_TRUE(shot.save(folder + "/bank-window.png"));
    EXPECT_TRUE(history.save(folder + "/bank-window-history.png"));
    EXPECT_TRUE(edit.save(folder + "/bank-question-editor.png"));
  }
}

// The main window: F9 opens the Bank window; "Record in the bank" records a
// Process run once, and the results view then shows its history.
class BankRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path();
    // The second letter is B on every line but S04's, which is why item 2's p is five in six.
    writeFile(root + "/ANSWERS/QUIZ7.ANS",
              "999000111 ABCDE\r\nS01       ABCDE\r\nS02       ABCDA\r\nS03       ABCAA\r\nS04       AAAAA\r\n"
              "S05       ABCDE\r\nS06       BBCDE\r\n");
  }
  void open() {
    // The Desktop shares this fixture's ui, starter and windows, and the main window is built on
    // it before startUp runs.
    desktop = std::make_unique<Desktop>(AppFolder(fromQ(root)), ui, starter, windows);
    window = std::make_unique<MainWindow>(*desktop);
    desktop->startUp("");
    window->sync();
    // Windows that the desktop opens later (results, Bank) get the main window as their parent and
    // the desktop.
    windows.parent = window.get();
    windows.desktop = desktop.get();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Selects QUIZ7.ANS, the folder's only answer file, so that process() acts on it.
    window->findChild<QListWidget*>("File1")->item(0)->setSelected(true);
  }
  // Clicks the button that runs Process on the selected file.
  void process() { QTest::mouseClick(window->findChild<QPushButton*>("Command1_0"), Qt::LeftButton); }
  QString said() const { return window->findChild<QLabel*>("Picture1")->text(); }
  // Opens the bank afresh each time, so the count shows what has been written to the file.
  std::int64_t administrations() const {
    bank::Bank b = bank::Bank::open(fromQ(root + "/bank.sqlite"));
    return b.database().run("SELECT COUNT(*) FROM administrations").rows.at(0).at(0).asInt();
  }

  QTemporaryDir dir;
  QString root;
  ScriptedUi ui;
  RecordingStarter starter;
  QtWindows windows;
  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<MainWindow> window;
};

TEST_F(BankRecordTest, TheCheckboxRecordsEachRunOnceAndTheResultsShowTheHistory) {
  open();
  auto* box = window->findChild<QCheckBox*>("RecordInBank");
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isChecked());  // no bank in the folder yet
  process();
  // With the box unticked, a run creates no bank file at all.
  EXPECT_FALSE(QFile::exists(root + "/bank.sqlite"));
  EXPECT_FALSE(said().contains("Bank:")) << fromQ(said());

  box->setChecked(true);
  // Ticking the box sets the desktop's recordInBank flag, which the next run reads.
  EXPECT_TRUE(desktop->recordInBank);
  process();
  EXPECT_TRUE(said().contains("Bank: recorded QUIZ7 given")) << fromQ(said());
  EXPECT_TRUE(said().contains("6 students, 5 questions (5 new to the bank)")) << fromQ(said());
  EXPECT_EQ(administrations(), 1);
  // A second run of the same answer file is reported as recorded before, and the count stays at 1.
  process();
  EXPECT_TRUE(said().contains("QUIZ7.ANS was recorded before")) << fromQ(said());
  EXPECT_EQ(administrations(), 1);

  // F3: the chosen question's history from the bank.
  desktop->functionKey(3);
  auto* results = qobject_cast<ResultsWindow*>(windows.results.data());
  ASSERT_NE(results, nullptr);
  // Row 1 is the test's second question.
  results->questions()->setCurrentCell(1, 0);
  ASSERT_TRUE(results->history()->isVisibleTo(results));
  ASSERT_EQ(results->history()->rows().size(), 1u);
  EXPECT_NEAR(results->history()->rows()[0].p, 5.0 / 6, 1e-9);  // item 2: B from five of six
  results->close();

  // A folder with a bank starts with the box ticked; F9 opens the window on that bank.
  window.reset();
  open();
  EXPECT_TRUE(window->findChild<QCheckBox*>("RecordInBank")->isChecked());
  QTest::keyClick(window->findChild<QListWidget*>("File1"), Qt::Key_F9);
  auto* bankWindow = window->findChild<BankWindow*>("Bank");
  ASSERT_NE(bankWindow, nullptr);
  EXPECT_TRUE(bankWindow->hasBank());
  // The bank lists the five questions the recorded run added.
  EXPECT_EQ(bankWindow->list()->rowCount(), 5);
  bankWindow->close();
}

// Under Xvfb: the main window with its checkbox after a recorded run, and
// the results view with the chosen question's history.
TEST_F(BankRecordTest, XvfbCheckScreenshot) {
  if (qEnvironmentVariableIsEmpty("VELTRANE_XVFB")) GTEST_SKIP() << "needs Xvfb (scripts/xvfb_check.sh)";
  open();
  window->findChild<QCheckBox*>("RecordInBank")->setChecked(true);
  process();
  QTest::qWait(200);
  const QRect frame = window->frameGeometry();
  const QPixmap main = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  desktop->functionKey(3);
  auto* results = qobject_cast<ResultsWindow*>(windows.results.data());
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(results));
  results->questions()->setCurrentCell(1, 0);
  QTest::qWait(300);
  const QRect r = results->frameGeometry();
  // Only the height is checked here; the results window's width is not limited by this test.
  EXPECT_LE(r.height(), 768);
  const QPixmap view = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
  results->close();
  if (const QString folder = qEnvironmentVariable("VELTRANE_SHOTS"); !folder.isEmpty()) {
    EXPECT_TRUE(main.save(folder + "/main-window-record.png"));
    EXPECT_TRUE(view.save(folder + "/results-history.png"));
  }
}

}  // namespace
}  // namespace veltrane::qt
