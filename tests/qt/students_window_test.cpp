// The Students window (F6) under QT_QPA_PLATFORM=offscreen: the roster with
// the answer files' unknown IDs beside it, the topics table, and the slips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/desktop.h"
#include "qt/main_window.h"
#include "qt/qt_text.h"
#include "qt/qt_windows.h"
#include "qt/students_window.h"
#include "qt_test_support.h"
#include "recording_starter.h"
#include "scripted_ui.h"

namespace veltrane::qt {
namespace {

class StudentsWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path();
    writeFile(root + "/ANSWERS/206A.ANS",
              "999000111 ABCDE\r\nS01       ABCDE\r\nS02       ABCDA\r\nS03       ABCAA\r\nS04       AAAAA\r\n");
    writeFile(root + "/roster.csv", "id,name,house\r\nS01,Ann Lee,Red\r\n");
    desktop = std::make_unique<Desktop>(AppFolder(fromQ(root)), ui, starter, windows);
    window = std::make_unique<MainWindow>(*desktop);
    desktop->startUp("");
    window->sync();
    windows.parent = window.get();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->findChild<QListWidget*>("File1")->item(0)->setSelected(true);
  }
  static QStringList row(QTableWidget* t, int r) {
    QStringList cells;
    for (int c = 0; c < t->columnCount(); ++c) cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return cells;
  }
  static void set(QTableWidget* t, int r, int c, const QString& text) {
    t->setItem(r, c, new QTableWidgetItem(text));
  }

  QTemporaryDir dir;
  QString root;
  ScriptedUi ui;
  RecordingStarter starter;
  QtWindows windows;
  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<MainWindow> window;
};

// F6 opens the roster; the selected answer file's IDs it lacks follow it.
// Naming one and saving adds that row only; a duplicate ID saves nothing.
TEST_F(StudentsWindowTest, RosterShowsUnknownIdsAndSavesWhatTheTeacherNamed) {
  QTest::keyClick(window.get(), Qt::Key_F6);
  auto* students = window->findChild<StudentsWindow*>("Students");
  ASSERT_NE(students, nullptr);
  QTableWidget* t = students->roster();
  ASSERT_EQ(t->rowCount(), 4);
  EXPECT_EQ(row(t, 0), (QStringList{"S01", "Ann Lee", "Red"}));
  EXPECT_EQ(row(t, 1), (QStringList{"S02", "", ""}));
  EXPECT_EQ(row(t, 3), (QStringList{"S04", "", ""}));

  set(t, 1, 1, QString::fromUtf8("Bo K\xC3\xB6hler"));
  students->saveRoster();
  EXPECT_EQ(readFile(root + "/roster.csv"), QByteArray("id,name,house\r\nS01,Ann Lee,Red\r\nS02,Bo K\xC3\xB6hler,\r\n"));
  EXPECT_EQ(students->status()->text(), "Saved roster.csv");
  ASSERT_EQ(t->rowCount(), 4);  // S03 and S04 still listed for naming
  EXPECT_EQ(row(t, 2), (QStringList{"S03", "", ""}));

  set(t, 1, 0, "S01");
  students->saveRoster();
  EXPECT_EQ(students->status()->text(), "Roster not saved: row 2: duplicate ID \"S01\", also on row 1");
  EXPECT_EQ(readFile(root + "/roster.csv"), QByteArray("id,name,house\r\nS01,Ann Lee,Red\r\nS02,Bo K\xC3\xB6hler,\r\n"));
}

// Topics of the selected answer file: every question listed with a topic to
// fill, a pasted column fills the topics from the current cell down, and a
// question the test lacks is refused naming the row; questions left without
// a topic are no rows of the file.
TEST_F(StudentsWindowTest, TopicsListEveryQuestionTakeAPastedColumnAndAreChecked) {
  StudentsWindow students(*desktop, nullptr);
  QTableWidget* t = students.topics();
  ASSERT_EQ(t->rowCount(), 5);
  EXPECT_EQ(row(t, 0), (QStringList{"1", ""}));
  EXPECT_EQ(row(t, 4), (QStringList{"5", ""}));
  t->setCurrentCell(1, 1);
  students.pasteIntoTopics("Algebra\r\n\r\nGeometry\r\nGeometry\r\n");
  EXPECT_EQ(row(t, 0), (QStringList{"1", ""}));
  EXPECT_EQ(row(t, 1), (QStringList{"2", "Algebra"}));
  EXPECT_EQ(row(t, 2), (QStringList{"3", ""}));
  EXPECT_EQ(row(t, 4), (QStringList{"5", "Geometry"}));
  EXPECT_EQ(t->currentRow(), 4);

  t->insertRow(5);
  set(t, 5, 0, "9");
  set(t, 5, 1, "Geometry");
  students.saveTopics();
  EXPECT_EQ(students.status()->text(), "Topics not saved: row 6: question 9 does not exist (the test has 5 questions)");
  EXPECT_FALSE(QFile::exists(root + "/ANSWERS/206A.topics.csv"));

  set(t, 5, 0, "2");
  students.saveTopics();
  EXPECT_EQ(students.status()->text(), "Saved the topics of 206A.ANS");
  EXPECT_EQ(readFile(root + "/ANSWERS/206A.topics.csv"),
            QByteArray("item,topic\r\n2,Algebra\r\n4,Geometry\r\n5,Geometry\r\n2,Geometry\r\n"));
  ASSERT_EQ(t->rowCount(), 6);  // read back: question 2 twice
  EXPECT_EQ(row(t, 2), (QStringList{"2", "Geometry"}));
}

// Spreadsheet typing in the roster: Enter keeps the name and goes down, so
// the next name goes below it; pasted rows below the roster's last row become
// new rows before the IDs still to name, which keep their places.
TEST_F(StudentsWindowTest, RosterTakesEnterAndPastedRowsAsASpreadsheetDoes) {
  StudentsWindow students(*desktop, nullptr);
  students.show();
  students.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&students));
  QTableWidget* t = students.roster();
  ASSERT_EQ(t->rowCount(), 4);
  t->setCurrentCell(1, 1);
  for (const char* name : {"Bo", "Cy"}) {
    QTest::keyClick(t, name[0]);  // typing starts the editor, which takes the rest
    QTest::keyClicks(QApplication::focusWidget(), name + 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  EXPECT_EQ(row(t, 1), (QStringList{"S02", "Bo", ""}));
  EXPECT_EQ(row(t, 2), (QStringList{"S03", "Cy", ""}));
  EXPECT_EQ(t->currentRow(), 3);

  t->setCurrentCell(0, 0);
  students.pasteIntoRoster("S01\tAnn Lee\tBlue\nS07\t\"Di \"\"D\"\"\"\tRed\nS08\tEd\n");
  ASSERT_EQ(t->rowCount(), 6);
  EXPECT_EQ(row(t, 0), (QStringList{"S01", "Ann Lee", "Blue"}));
  EXPECT_EQ(row(t, 1), (QStringList{"S07", "Di \"D\"", "Red"}));
  EXPECT_EQ(row(t, 2), (QStringList{"S08", "Ed", ""}));
  EXPECT_EQ(row(t, 3), (QStringList{"S02", "Bo", ""}));
  students.saveRoster();
  EXPECT_EQ(readFile(root + "/roster.csv"),
            QByteArray("id,name,house\r\nS01,Ann Lee,Blue\r\nS07,\"Di \"\"D\"\"\",Red\r\nS08,Ed,\r\nS02,Bo,\r\n"
                       "S03,Cy,\r\n"));
}

// Print Slips is offered after Process; it writes the PDF and opens it.
TEST_F(StudentsWindowTest, PrintSlipsAfterProcessWritesAndOpensThePdf) {
  std::vector<std::filesystem::path> opened;
  auto before = std::make_unique<StudentsWindow>(*desktop, nullptr);
  EXPECT_FALSE(before->printSlips()->isEnabled());
  before.reset();

  QTest::mouseClick(window->findChild<QPushButton*>("Command1_0"), Qt::LeftButton);
  ASSERT_TRUE(desktop->lastResults.has_value());
  StudentsWindow students(*desktop, [&](const std::filesystem::path& p) { opened.push_back(p); });
  ASSERT_TRUE(students.printSlips()->isEnabled());
  QTest::mouseClick(students.printSlips(), Qt::LeftButton);
  const QString pdf = root + "/RESULTS/206A-slips.pdf";
  EXPECT_TRUE(QFile::exists(pdf));
  EXPECT_TRUE(readFile(pdf).startsWith("%PDF"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(toQ(opened[0].string()), pdf);
  EXPECT_TRUE(students.status()->text().startsWith("Slips written to " + pdf)) << students.status()->text().toStdString();
  EXPECT_TRUE(students.status()->text().contains("3 students not in roster.csv")) << students.status()->text().toStdString();
}

// Write Grades: the selected answer file's grade files in RESULTS, named after
// it; a second click keeps the first files and numbers the new ones.
TEST_F(StudentsWindowTest, WriteGradesNamesThemAfterTheAnswerFileAndKeepsEarlierOnes) {
  StudentsWindow students(*desktop, nullptr);
  ASSERT_TRUE(students.writeGradesButton()->isEnabled());
  QTest::mouseClick(students.writeGradesButton(), Qt::LeftButton);
  EXPECT_EQ(students.status()->text(),
            "Grades written to " + root + "/RESULTS/206A-grades.csv, 206A-moodle.csv, 206A-canvas.csv\n"
            "grades: 3 students not in roster.csv (written with the ID only): S02 S03 S04");
  EXPECT_TRUE(readFile(root + "/RESULTS/206A-grades.csv").contains("\r\nS01,Ann Lee,,,5,5,100,A\r\n"));
  QTest::mouseClick(students.writeGradesButton(), Qt::LeftButton);
  EXPECT_TRUE(students.status()->text().startsWith("Grades written to " + root + "/RESULTS/206A-grades-2.csv, "))
      << students.status()->text().toStdString();
  EXPECT_TRUE(QFile::exists(root + "/RESULTS/206A-grades.csv"));
}

// Under Xvfb with openbox (VELTRANE_XVFB set as scripts/xvfb_check.sh does;
// VELTRANE_SHOTS names the folder): the window as the window manager shows it, frame and all,
// after Process with a half-named class.
TEST_F(StudentsWindowTest, XvfbCheckScreenshot) {
  if (qEnvironmentVariableIsEmpty("VELTRANE_XVFB")) GTEST_SKIP() << "needs Xvfb (scripts/xvfb_check.sh)";
  writeFile(root + "/ANSWERS/206A.topics.csv", "item,topic\r\n1,Fractions\r\n2,Fractions\r\n3,Geometry\r\n");
  QTest::mouseClick(window->findChild<QPushButton*>("Command1_0"), Qt::LeftButton);
  StudentsWindow* students = window->openStudents();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(students));
  QTest::qWait(300);
  const QRect frame = students->frameGeometry();
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  EXPECT_GT(shot.width(), 600);
  auto* tabs = students->findChild<QTabWidget*>("StudentsTabs");
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentIndex(1);
  QTest::qWait(200);
  const QPixmap topics = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  EXPECT_EQ(students->topics()->rowCount(), 5) << "every question of 206A";
  if (const QString folder = qEnvironmentVariable("VELTRANE_SHOTS"); !folder.isEmpty()) {
    EXPECT_TRUE(shot.save(folder + "/students-window.png"));
    EXPECT_TRUE(topics.save(folder + "/students-topics.png"));
  }
}

}  // namespace
}  // namespace veltrane::qt
