// The Bank window's "Assemble a test..." under QT_QPA_PLATFORM=offscreen, on
// small SQLite banks made here: two versions printed from the dialog are the
// folder `veltrane assemble` writes for the same choices, a refusal shows
// the command's own message and writes nothing, the preview paints the
// booklet's pages, and the keyboard reaches everything.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPdfDocument>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/assemble_command.h"
#include "app/paper_commands.h"
#include "bank/bank.h"
#include "paper/assemble_pdf.h"
#include "qt/assemble_dialog.h"
#include "qt/bank_window.h"
#include "qt/qt_text.h"
#include "qt_test_support.h"
#include "recording_starter.h"
#include "scripted_ui.h"

namespace veltrane::qt {
namespace {

namespace fs = std::filesystem;

bank::Question typed(const std::string& stem, std::vector<std::string> options, std::size_t right,
                     std::vector<std::string> topics) {
  bank::Question q;
  q.stemHtml = "<p>" + stem + "</p>";
  for (std::size_t i = 0; i < options.size(); ++i) q.options.push_back({"<p>" + options[i] + "</p>", i == right, false});
  q.topics = std::move(topics);
  return q;
}

// Questions 1-4 typed (4 has six options), 5 and 6 known only from a
// recorded test.
void makeBank(const fs::path& folder) {
  bank::Bank b = bank::Bank::open((folder / "bank.sqlite").string());
  b.addQuestion(typed("Which gas do plants take in by day?", {"oxygen", "carbon dioxide", "nitrogen"}, 1, {"Biology"}));
  b.addQuestion(typed("What is 50 percent of 80?", {"20", "40", "60", "80"}, 1, {"Maths"}));
  b.addQuestion(typed("A price rises by 50% then falls by 50%. The change?", {"none", "-25%", "+25%"}, 1, {"Maths"}));
  b.addQuestion(typed("Which number is prime?", {"1", "4", "6", "7", "9", "10"}, 3, {"Maths"}));
  bank::AdministrationRecord a;
  a.testName = "QUIZ7";
  a.contentHash = "hash";
  a.source = "QUIZ7.ANS";
  a.date = "2026-03-01";
  a.students = 30;
  a.optionCount = 4;
  for (int i = 1; i <= 2; ++i) {
    bank::ItemRecord item;
    item.position = i;
    item.key = "A";
    item.n = 30;
    item.p = 0.5;
    item.rIt = 0.3;
    a.items.push_back(item);
  }
  b.record(a);
}

std::string text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything under `folder`, relative, sorted.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
    files.insert(fs::relative(it->path(), folder).generic_string());
  return files;
}

// A PDF as pages of text.
std::vector<QString> pdfText(const fs::path& file) {
  QPdfDocument doc;
  EXPECT_EQ(doc.load(toQ(file.string())), QPdfDocument::Error::None) << file;
  std::vector<QString> pages;
  for (int p = 0; p < doc.pageCount(); ++p) pages.push_back(doc.getAllText(p).text());
  return pages;
}

struct Command {
  int status = 0;
  std::string out, err;
};
Command assembleIn(const fs::path& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {"--folder", folder.string()});
  std::ostringstream out, err;
  Command c;
  c.status = assembleCommand(args, out, err, paper::printVersion);
  c.out = out.str();
  c.err = err.str();
  return c;
}

class AssembleDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = fromQ(dir.path());
    makeBank(root);
  }
  bank::Bank open() const { return bank::Bank::open((root / "bank.sqlite").string()); }

  QTemporaryDir dir;
  fs::path root;
};

TEST_F(AssembleDialogTest, TwoVersionsPrintedFromTheDialogAreTheFolderTheCommandWrites) {
  {
    bank::Bank b = open();
    AssembleDialog dialog(b, root, {1, 2, 3});
    dialog.questions()->setCurrentRow(2);
    QTest::mouseClick(dialog.findChild<QPushButton*>("MoveUp"), Qt::LeftButton);  // 1, 3, 2
    dialog.title()->setText("Unit 5");
    dialog.versions()->setText("A-B");
    dialog.seed()->setText("42");
    dialog.idDigits()->setValue(7);
    ASSERT_TRUE(dialog.print()) << fromQ(dialog.message()->text());
    EXPECT_EQ(b.testQuestions("Unit_5"), (std::vector<bank::QuestionId>{1, 3, 2}));
    // The preview breaks pages where the printed booklet does.
    ASSERT_TRUE(dialog.preview());
    EXPECT_EQ(static_cast<std::size_t>(dialog.pageCount()),
              pdfText(root / "PRINTOUT/Unit_5/Unit_5_A-booklet.pdf").size());
    EXPECT_EQ(dialog.written().size(), 10u);  // 2 booklets, 2 sheets, 2 index files, keys, test; 2 in IAINDEX
  }

  QTemporaryDir other;
  const fs::path commandRoot = fromQ(other.path());
  makeBank(commandRoot);
  const Command c = assembleIn(commandRoot, {"--title", "Unit 5", "--questions", "1,3,2", "--versions", "A,B",
                                             "--seed", "42", "--id-digits", "7"});
  ASSERT_EQ(c.status, 0) << c.err;

  const std::set<std::string> files = tree(root / "PRINTOUT");
  ASSERT_EQ(files, tree(commandRoot / "PRINTOUT"));
  EXPECT_EQ(tree(root / "IAINDEX"), (std::set<std::string>{"Unit_5_A.IAI", "Unit_5_B.IAI"}));
  EXPECT_EQ(tree(commandRoot / "IAINDEX"), tree(root / "IAINDEX"));
  for (const std::string& f : files) {
    const fs::path mine = root / "PRINTOUT" / f, theirs = commandRoot / "PRINTOUT" / f;
    if (fs::is_directory(mine)) continue;
    if (mine.extension() == ".pdf") {
      EXPECT_EQ(pdfText(mine), pdfText(theirs)) << f;
    } else if (f.ends_with("-test.txt")) {
      // The same but for the bank's own file name.
      auto withoutBank = [](std::string t) {
        const std::size_t at = t.find("\nBank: ");
        return t.erase(at, t.find('\n', at + 1) - at);
      };
      EXPECT_EQ(withoutBank(text(mine)), withoutBank(text(theirs))) << f;
    } else {
      EXPECT_EQ(text(mine), text(theirs)) << f;
    }
  }
  // Version A prints the teacher's order: the keys are those of questions 1, 3, 2.
  EXPECT_TRUE(text(root / "PRINTOUT/Unit_5/Unit_5-keys.txt").starts_with("A: BBB\n"))
      << text(root / "PRINTOUT/Unit_5/Unit_5-keys.txt");
  EXPECT_TRUE(pdfText(root / "PRINTOUT/Unit_5/Unit_5_A-booklet.pdf").at(0).contains("A price rises"));
}

// Written, the dialog offers to open the folder; when nothing opens it,
// it says where the files are.
TEST_F(AssembleDialogTest, AWrittenTestOffersItsFolderAndSaysWhereWhenNothingOpensIt) {
  bank::Bank b = open();
  ScriptedUi ui;
  RecordingStarter starter;
  starter.failures.push_back({2, "no file manager"});
  AssembleDialog dialog(b, root, {1, 2}, &ui, &starter);
  dialog.title()->setText("Quiz");
  ui.answers = {Answer::Yes};
  ASSERT_TRUE(dialog.print()) << fromQ(dialog.message()->text());
  const std::string folder = (root / "PRINTOUT/Quiz").string();
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0], (std::vector<std::string>{kDesktopOpener, folder}));
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_NE(ui.messages[0].text.find(folder + "\n\nOpen that folder?"), std::string::npos) << ui.messages[0].text;
  EXPECT_EQ(ui.messages[0].buttons, Buttons::YesNo);
  EXPECT_NE(ui.messages[1].text.find("(no file manager). The files are in\n" + folder), std::string::npos)
      << ui.messages[1].text;
}

TEST_F(AssembleDialogTest, ARefusalShowsTheCommandsMessageAndWritesNothing) {
  fs::create_directories(root / "PRINTOUT/Kept");
  writeFile(toQ((root / "PRINTOUT/Kept/notes.txt").string()), "mine");
  writeFile(toQ((root / "maths9.json").string()), R"({"rules": [{"topic": "Maths", "count": 9}]})");
  const struct {
    const char* name;
    std::vector<bank::QuestionId> chosen;  // none: by rules, topic Maths, 9 questions
    const char* title;
    const char* versions;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"question without text", {1, 5}, "T", "A", {"--questions", "1,5"}, "question 5 is known only from a recorded test"},
      {"six options in versions", {4, 1}, "T", "A-B", {"--questions", "4,1", "--versions", "A,B"}, "has 6 options"},
      {"unmet rule", {}, "T", "A", {"--rules", (root / "maths9.json").string()}, "asks for 9 questions; 3 qualify"},
      {"existing folder", {1, 2}, "Kept", "A-B", {"--questions", "1,2", "--versions", "A,B"}, "PRINTOUT/Kept exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bank::Bank b = open();
    AssembleDialog dialog(b, root, c.chosen);
    if (c.chosen.empty()) {
      ASSERT_TRUE(dialog.byRules()->isChecked());
      dialog.rules()->item(0, 1)->setText("Maths");
      dialog.rules()->item(0, 2)->setText("9");
    }
    dialog.title()->setText(c.title);
    dialog.versions()->setText(c.versions);
    dialog.seed()->setText("1");
    EXPECT_FALSE(dialog.print());
    const std::string shown = fromQ(dialog.message()->text());
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    EXPECT_TRUE(dialog.written().empty());

    std::vector<std::string> args = {"--title", c.title, "--seed", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Command command = assembleIn(root, args);
    EXPECT_EQ(command.status, 1);
    ASSERT_TRUE(shown.ends_with("."));
    EXPECT_EQ(command.err, "veltrane: " + shown.substr(0, shown.size() - 1) + "\n");

    EXPECT_EQ(tree(root / "PRINTOUT"), (std::set<std::string>{"Kept", "Kept/notes.txt"}));
    EXPECT_FALSE(fs::exists(root / "IAINDEX"));
    EXPECT_TRUE(b.testQuestions(c.title).empty());
  }
  EXPECT_EQ(text(root / "PRINTOUT/Kept/notes.txt"), "mine");
}

// Dark pixels of a page: what is printed on it.
double inked(const QImage& page) {
  qint64 dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
  return static_cast<double>(dark) / (static_cast<double>(page.width()) * page.height());
}

TEST_F(AssembleDialogTest, ThePreviewPaintsTheShownVersionsBooklet) {
  bank::Bank b = open();
  AssembleDialog dialog(b, root, {1, 2, 3});
  dialog.resize(1000, 720);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  // No title: nothing to show, and the message says why.
  EXPECT_FALSE(dialog.preview());
  EXPECT_TRUE(dialog.pageImage().isNull());
  EXPECT_TRUE(dialog.message()->text().contains("title")) << fromQ(dialog.message()->text());

  dialog.title()->setText("Plants and percent");
  dialog.versions()->setText("A-C");
  ASSERT_TRUE(dialog.preview()) << fromQ(dialog.message()->text());
  EXPECT_FALSE(dialog.seed()->text().isEmpty());  // a blank seed is drawn and shown
  ASSERT_EQ(dialog.shownVersion()->count(), 3);
  EXPECT_EQ(dialog.pageCount(), 1);
  const QImage a = dialog.pageImage();
  ASSERT_FALSE(a.isNull());
  EXPECT_GT(a.width(), 300);
  EXPECT_NEAR(static_cast<double>(a.height()) / a.width(), 297.0 / 210.0, 0.01);
  EXPECT_GT(inked(a), 0.002);  // title, instructions, three questions
  EXPECT_LT(inked(a), 0.2);

  dialog.shownVersion()->setCurrentIndex(2);
  const QImage c = dialog.pageImage();
  EXPECT_NE(a, c);  // version C's head, order and letters
  EXPECT_GT(inked(c), 0.002);
  // The same seed gives the same page again.
  const QString seed = dialog.seed()->text();
  ASSERT_TRUE(dialog.preview());
  EXPECT_EQ(dialog.seed()->text(), seed);
  EXPECT_EQ(dialog.shownVersion()->currentText(), "C");
  EXPECT_EQ(dialog.pageImage(), c);
  dialog.close();
}

// The Bank window's Ctrl+P opens the dialog on the questions selected, in
// the list's order; every control is reached by Tab, has its own access key
// and the dialog fits a 1024x768 screen.
TEST_F(AssembleDialogTest, KeyboardReachesEverythingAndItFitsA1024By768Screen) {
  BankWindow window(nullptr, (root / "bank.sqlite").string());
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTableWidget* list = window.list();
  ASSERT_GE(list->rowCount(), 4);
  list->setFocus();
  list->setCurrentCell(0, 0);
  QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
  const std::vector<bank::QuestionId> chosen = window.chosenForTest();
  ASSERT_EQ(chosen.size(), 2u);
  QTest::keyClick(list, Qt::Key_P, Qt::ControlModifier);
  auto* dialog = window.findChild<AssembleDialog*>("Assemble");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  ASSERT_EQ(dialog->questions()->count(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(dialog->questions()->item(i)->text().section(' ', 0, 0).toLongLong(), chosen[static_cast<std::size_t>(i)]);

  // Access keys: one per button and label, none twice.
  std::map<QChar, QString> keys;
  auto key = [&](const QString& caption) {
    const qsizetype at = caption.indexOf('&');
    if (at < 0 || at + 1 >= caption.size()) return;
    const QChar k = caption.at(at + 1).toLower();
    EXPECT_FALSE(keys.count(k)) << fromQ(caption) << " and " << fromQ(keys[k]);
    keys[k] = caption;
  };
  std::vector<QAbstractButton*> buttons;
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons.push_back(b);
  for (QRadioButton* b : dialog->findChildren<QRadioButton*>()) buttons.push_back(b);
  for (QAbstractButton* b : buttons) {
    EXPECT_TRUE(b->text().contains('&')) << fromQ(b->objectName());
    key(b->text());
  }
  int labelled = 0;
  for (QLabel* l : dialog->findChildren<QLabel*>()) {
    if (!l->buddy()) continue;
    key(l->text());
    ++labelled;
  }
  EXPECT_EQ(labelled, 10);

  // Tab from the first control visits every control of both pick pages.
  std::set<QWidget*> visited;
  QWidget* w = dialog->byQuestions();
  for (int i = 0; i < 200 && !visited.count(w); ++i) {
    visited.insert(w);
    w = w->nextInFocusChain();
  }
  for (QWidget* control : std::initializer_list<QWidget*>{
           dialog->questions(), dialog->rules(), dialog->section(), dialog->title(), dialog->name(),
           dialog->versions(), dialog->seed(), dialog->paper(), dialog->idDigits(), dialog->instructions(),
           dialog->shownVersion(), dialog->page(), dialog->findChild<QWidget*>("PageView"),
           dialog->findChild<QWidget*>("Print"), dialog->findChild<QWidget*>("Close")})
    EXPECT_TRUE(visited.count(control)) << fromQ(control->objectName());

  // Typed and printed from the keyboard alone: the test lands beside the bank.
  QTest::keyClicks(dialog->title(), "Quiz");
  QTest::keyClick(dialog->title(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(dialog->versions()->hasFocus());
  QTest::keyClick(dialog->versions(), Qt::Key_P, Qt::AltModifier);  // a button's key clicks it a moment later
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->written().empty(); }, 10000));
  // Versions A-D unless changed: 4 booklets, sheets and index files, keys, test; 4 in IAINDEX.
  EXPECT_EQ(dialog->written().size(), 18u) << fromQ(dialog->message()->text());
  EXPECT_TRUE(fs::exists(root / "PRINTOUT/Quiz/Quiz_D-booklet.pdf"));

  EXPECT_LE(dialog->minimumSizeHint().width(), 1000);
  EXPECT_LE(dialog->minimumSizeHint().height(), 700);
  EXPECT_LE(dialog->width(), 1024);
  EXPECT_LE(dialog->height(), 768);
  dialog->close();
}

// Under Xvfb with a window manager (scripts/xvfb_check.sh): the dialog as a
// teacher sees it, four versions, version B shown.
TEST_F(AssembleDialogTest, XvfbCheckScreenshot) {
  if (qEnvironmentVariableIsEmpty("VELTRANE_XVFB")) GTEST_SKIP() << "needs Xvfb (scripts/xvfb_check.sh)";
  BankWindow window(nullptr, (root / "bank.sqlite").string());
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.list()->selectAll();
  AssembleDialog* dialog = window.assemble();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // Not the six-option question nor the two known only from a record.
  for (int row = dialog->questions()->count() - 1; row >= 0; --row)
    if (dialog->questions()->item(row)->text().section(' ', 0, 0).toInt() > 3) delete dialog->questions()->item(row);
  ASSERT_EQ(dialog->questions()->count(), 3);
  dialog->questions()->setCurrentRow(1);
  dialog->title()->setText("Unit 5: plants and percent");
  dialog->seed()->setText("2026");
  ASSERT_TRUE(dialog->preview()) << fromQ(dialog->message()->text());
  dialog->shownVersion()->setCurrentIndex(1);
  QTest::qWait(300);
  const QRect frame = dialog->frameGeometry();
  EXPECT_LE(frame.width(), 1024);
  EXPECT_LE(frame.height(), 768);
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  // Rules that cannot be met: the rules' page with the refusal.
  dialog->byRules()->setChecked(true);
  dialog->rules()->item(0, 0)->setText("Percent");
  dialog->rules()->item(0, 1)->setText("Maths");
  dialog->rules()->item(0, 2)->setText("9");
  dialog->rules()->item(0, 5)->setText("180");
  dialog->section()->setText("10B");
  EXPECT_FALSE(dialog->preview());
  QTest::qWait(200);
  const QPixmap rules = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  dialog->close();
  if (const QString folder = qEnvironmentVariable("VELTRANE_SHOTS"); !folder.isEmpty()) {
    EXPECT_TRUE(shot.save(folder + "/assemble-dialog.png"));
    EXPECT_TRUE(rules.save(folder + "/assemble-dialog-rules.png"));
  }
}

}  // namespace
}  // namespace veltrane::qt
