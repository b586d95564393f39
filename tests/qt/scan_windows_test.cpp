// The review window driven by the keyboard as a teacher would, and the
// settings window of "Print Sheets...".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "qt/qt_text.h"
#include "qt/scan_windows.h"
#include "qt_test_support.h"

namespace veltrane::qt {
namespace {

// Builds two readings with empty answers. The first is a question with a picture, darkness values
// and options A to D. The second has no ID, question or picture, and the test below shows it as
// "the ID".
std::vector<ReviewItem> twoReadings(const QString& picture) {
  std::vector<ReviewItem> items(2);
  items[0].file = "class.pdf";
  items[0].page = 3;
  items[0].id = "123456789";
  items[0].question = "q7";
  items[0].reason = "faint or partial mark on C";
  items[0].darkness = "A=0.02 B=0.03 C=0.31 D=0.02";
  items[0].options = {"A", "B", "C", "D"};
  items[0].image = fromQ(picture);
  items[1].file = "class.pdf";
  items[1].page = 4;
  items[1].reason = "ID unreadable: column 2: faint or partial mark on 5";
  return items;
}

// Letters choose, Space is Blank, Z is Several, a key that is no option does
// nothing; the choice is shown in words; Enter goes on to the ID, which is
// typed; Enter after the last decision goes back to the first reading and
// only Ctrl+Enter closes the window as Done.
TEST(ReviewWindow, KeyboardDecidesEveryReading) {
  QTemporaryDir dir;
  const QString picture = dir.path() + "/row.png";
  // A 360 by 60 white row; the window shows it at 1.5 times, so 360 × 1.5 = 540 by 60 × 1.5 = 90,
  // as checked below.
  QImage row(360, 60, QImage::Format_Grayscale8);
  row.fill(255);
  ASSERT_TRUE(row.save(picture));
  std::vector<ReviewItem> items = twoReadings(picture);
  // The checks read each answer from `items` itself, so choices made through the session must be
  // written back into this vector.
  ReviewSession session(items);
  ReviewWindow window(session);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  auto* where = window.findChild<QLabel*>("Where");
  EXPECT_EQ(where->text(), "Reading 1 of 2: class.pdf, page 3, ID 123456789, question 7");
  EXPECT_EQ(window.findChild<QLabel*>("Picture")->pixmap().size(), QSize(540, 90)) << "the row at 1.5 times";
  EXPECT_TRUE(window.findChild<QLabel*>("Reading")->text().contains("C=0.31"));
  auto* done = window.findChild<QPushButton*>("Done");
  // Done stays disabled while a reading is still undecided; here both readings start empty.
  EXPECT_FALSE(done->isEnabled());

  struct Press {
    Qt::Key key;
    const char* answer;
  };
  // Each key is checked against the answer it leaves: C, then Space as BLANK, then Z. F is not
  // among A to D, so the answer stays Z. B then sets B.
  for (const Press& p : {Press{Qt::Key_C, "C"}, Press{Qt::Key_Space, "BLANK"}, Press{Qt::Key_Z, "Z"},
                         Press{Qt::Key_F, "Z"}, Press{Qt::Key_B, "B"}}) {
    QTest::keyClick(&window, p.key);
    EXPECT_EQ(items[0].answer, p.answer) << QTest::toString(p.key);
  }
  EXPECT_TRUE(window.findChild<QPushButton*>("Choice_B")->isChecked());
  EXPECT_FALSE(window.findChild<QPushButton*>("Choice_C")->isChecked());
  auto* answer = window.findChild<QLabel*>("Answer");
  EXPECT_EQ(answer->text(), "Chosen: answer B");
  // Z then B proves the label follows each change and leaves answer B in place for the rest of the
  // test.
  QTest::keyClick(&window, Qt::Key_Z);
  EXPECT_EQ(answer->text(), "Chosen: Several marks (counted as several, Z)");
  QTest::keyClick(&window, Qt::Key_B);
  // The second reading is still undecided, so Ctrl+Enter must neither accept nor hide the window.
  QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(window.isVisible()) << "Ctrl+Enter with a reading left does nothing";

  // Plain Enter moves to the next reading instead of finishing.
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(where->text(), "Reading 2 of 2: class.pdf, page 4, the ID");
  auto* id = window.findChild<QLineEdit*>("IdEntry");
  ASSERT_TRUE(id->isVisible());
  EXPECT_EQ(window.findChild<QLabel*>("Picture")->text(), "No picture of this reading");
  // After this entry and Enter, the answer stays empty, the window stays on this reading and its
  // label still says not decided.
  QTest::keyClicks(id, "x y");  // no ID: Enter keeps nothing
  QTest::keyClick(id, Qt::Key_Return);
  EXPECT_EQ(items[1].answer, "");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(answer->text(), "Not decided yet");
  id->clear();
  // Digits are kept exactly as typed, and Enter after this last decision wraps back to reading 1.
  QTest::keyClicks(id, "15");
  QTest::keyClick(id, Qt::Key_Return);
  EXPECT_EQ(items[1].answer, "15");
  EXPECT_TRUE(window.isVisible()) << "Enter alone never finishes";
  EXPECT_EQ(where->text(), "Reading 1 of 2: class.pdf, page 3, ID 123456789, question 7");
  EXPECT_EQ(answer->text(), "Chosen: answer B");
  // Once every reading has an answer, Ctrl+Enter accepts and hides the window.
  QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_FALSE(window.isVisible());
}

// An ID's picture is the top of the page: shrunk to fit the window, and the
// whole page a button away when veltrane-paper saved it.
TEST(ReviewWindow, AnIdShowsTheTopOfThePageAndTheWholePage) {
  QTemporaryDir dir;
  // The ID strip is 1520 by 720. Fitting its width to 696 scales it by 696 / 1520 ≈ 0.458, and 720
  // × 0.458 ≈ 330, so its shape is kept.
  QImage top(1520, 720, QImage::Format_Grayscale8), page(1050, 1485, QImage::Format_Grayscale8);
  top.fill(255);
  page.fill(200);
  ASSERT_TRUE(top.save(dir.path() + "/1-p4-id.png") && page.save(dir.path() + "/1-p4-page.png"));
  std::vector<ReviewItem> items = twoReadings("");
  items[1].image = fromQ(dir.path() + "/1-p4-id.png");
  items[1].pagePicture = fromQ(dir.path() + "/1-p4-page.png");
  ReviewSession session(items);
  ReviewWindow window(session);
  window.show();
  auto* wholePage = window.findChild<QPushButton*>("WholePage");
  // Deciding the question first lets Enter move on to the ID reading, where the Whole page button
  // appears.
  QTest::keyClick(&window, Qt::Key_A);
  EXPECT_FALSE(wholePage->isVisible()) << "a question has no page";
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(window.findChild<QLabel*>("Picture")->pixmap().size(), QSize(696, 330)) << "fits, keeping its shape";
  ASSERT_TRUE(wholePage->isVisible());
  bool shown = false;
  // The handler must be set up before the click, because the click opens a modal window and
  // returns only once that window closes. The handler checks the window and then closes it so the
  // test goes on.
  whenModalOpens([&](QWidget* modal) {
    auto* view = modal->findChild<QLabel*>("Page");
    shown = modal->objectName() == "WholePage" && view && !view->pixmap().isNull();
    modal->close();
  });
  QTest::mouseClick(wholePage, Qt::LeftButton);
  EXPECT_TRUE(shown);
}

// Back goes to the first reading with its answer shown; buttons decide too.
TEST(ReviewWindow, ButtonsAndBack) {
  std::vector<ReviewItem> items = twoReadings("");
  // With the first reading already decided, the window opens on the ID reading, and Back returns
  // to D.
  items[0].answer = "D";
  ReviewSession session(items);
  ReviewWindow window(session);
  window.show();
  EXPECT_TRUE(window.findChild<QLineEdit*>("IdEntry")->isVisible()) << "opens on the first undecided reading";
  QTest::mouseClick(window.findChild<QPushButton*>("Back"), Qt::LeftButton);
  EXPECT_TRUE(window.findChild<QPushButton*>("Choice_D")->isChecked());
  QTest::mouseClick(window.findChild<QPushButton*>("Choice_BLANK"), Qt::LeftButton);
  EXPECT_EQ(items[0].answer, "BLANK");
  // Cancel rejects the window, and the undecided ID reading keeps its empty answer.
  QTest::mouseClick(window.findChild<QPushButton*>("Cancel"), Qt::LeftButton);
  EXPECT_EQ(window.result(), QDialog::Rejected);
  EXPECT_EQ(items[1].answer, "");
}

TEST(PrintSheetsWindow, AsksQuestionsChoicesIdPaperAndTitle) {
  // The handler fills the settings window and presses Enter. It is queued before
  // `askSheetRequest`, which waits until the window closes.
  whenModalOpens([](QWidget* modal) {
    auto* questions = modal->findChild<QSpinBox*>("Questions");
    EXPECT_EQ(questions->value(), 40);
    EXPECT_EQ(questions->maximum(), 200);
    questions->setValue(25);
    modal->findChild<QSpinBox*>("Choices")->setValue(4);
    auto* id = modal->findChild<QSpinBox*>("IdDigits");
    EXPECT_EQ(id->value(), 9);
    EXPECT_EQ(id->minimum(), 0);
    id->setValue(6);
    // Index 1 of Paper is checked below as `letter` being true.
    modal->findChild<QComboBox*>("Paper")->setCurrentIndex(1);
    QTest::keyClicks(modal->findChild<QLineEdit*>("Title"), "Unit 3");
    QTest::keyClick(modal, Qt::Key_Return);
  });
  // With no parent window, the result is empty only when the window is dismissed, as Escape shows
  // next.
  const auto request = askSheetRequest(nullptr);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->questions, 25);
  EXPECT_EQ(request->choices, 4);
  EXPECT_EQ(request->title, "Unit 3");
  EXPECT_EQ(request->idDigits, 6);
  EXPECT_TRUE(request->letter);

  // Escape cancels, so no request is returned.
  whenModalOpens([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_FALSE(askSheetRequest(nullptr));
}

}  // namespace
}  // namespace veltrane::qt
