// The windows under QT_QPA_PLATFORM=offscreen. The main window runs on a
// prepared program folder with a ScriptedUi; modal windows are handled from a
// timer once they are open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/desktop.h"
#include "app/help_topics.h"
#include "app/options_file.h"
#include "app/site_file.h"
#include "core/program_end.h"
#include "qt_test_support.h"
#include "qt/main_window.h"
#include "qt/qt_text.h"
#include "qt/qt_ui.h"
#include "qt/path_windows.h"
#include "qt/qt_windows.h"
#include "qt/report_viewer.h"
#include "qt/results_window.h"
#include "qt/scan_windows.h"
#include "recording_starter.h"
#include "scripted_ui.h"

namespace veltrane::qt {
namespace {

// A path label's whole text: a long path is shortened on screen and whole in the tooltip.
QString fullText(QLabel* label) { return label->toolTip().isEmpty() ? label->text() : label->toolTip(); }

// Gathers every row's text from top to bottom, so a test can compare a whole box with one
// QStringList; an empty box gives an empty list.
QStringList entries(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// A small options file in the program's own layout: each section header carries a trailing
// comment, the live choice starts with a space and the other choice is commented out with ';', and
// every line ends in CRLF. The F5 test expects choosing the second option to turn "
// Optimize=Discrimination" into the live line.
const QByteArray kOptions =
    "[Optimize].1              ; mode\r\n"
    " Optimize=Reliability\r\n"
    ";Optimize=Discrimination\r\n"
    "\r\n"
    "[Page1Rel]                ; page 1\r\n"
    " Page1Rel=Mastery Items First\r\n"
    ";Page1Rel=All Items in Order\r\n"
    "\r\n"
    "; end\r\n";

// Each test gets a fresh temporary program folder. The fixture keeps the scripted ui, the
// recording starter and the windows hooks as fields so tests can script answers and read back the
// messages, started commands and opened windows after acting on the window.
class MainWindowTest : public ::testing::Test {
protected:
  // The folder is built before any window exists, so the Desktop sees these files when it starts
  // up. A fatal failure here means the test body does not run, because no later path would point
  // anywhere usable.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = dir.path();
    // The first row is the key row (key ABCDE), followed by four students. Column 1 is A for all
    // four, which is why item 1 is right for everyone. Column 2 is B, B, B, A, so item 2 has p =
    // 3/4 = 0.75, the number the regrade test expects.
    const char* answers =
        "999000111 ABCDE\r\nS01       ABCDE\r\nS02       ABCDA\r\nS03       ABCAA\r\nS04       AAAAA\r\n";
    writeFile(root + "/ANSWERS/206A.ANS", answers);
    // Both answer files hold the same text, so either one gives the same analysis; the listing
    // tests rely only on their names.
    writeFile(root + "/ANSWERS/206B.ANS", answers);
    // The file is named with an upper-case extension, yet box 2 is expected to list it as 206A.iai
    // after a "none" row.
    writeFile(root + "/IAINDEX/206A.IAI", "index\r\n");
    writeFile(root + "/RESULTS/Old.txt", "old report\r\n");
    // An empty file is enough for the word processor path to name an existing file; the custom
    // file on the next line points WordPro at it by its full local-encoded path.
    writeFile(root + "/bin/writer", "");
    writeFile(root + "/CustomS.INI", "WordPro=" + (root + "/bin/writer").toLocal8Bit() + " ;\r\n");
  }
  // The order matters. The Desktop is built on the folder and the fixture's ui, starter and
  // windows. The window is built on that Desktop. startUp then runs with the given command line,
  // and only afterwards does sync copy the Desktop's state into the widgets. The F5 tests pass a
  // command line so no dialog opens during start-up.
  void open(const std::string& commandLine = "") {
    desktop = std::make_unique<Desktop>(AppFolder(fromQ(root)), ui, starter, windows);
    window = std::make_unique<MainWindow>(*desktop);
    desktop->startUp(commandLine);
    window->sync();
    // windows.parent is set only once the main window exists, so windows opened later by the
    // Desktop get it as their parent.
    windows.parent = window.get();
    window->show();
    // Waits until the window is really shown, so size, visibility and paint checks in the tests
    // see a laid-out window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Finds a widget by object name anywhere under the main window. A missing name records a
  // non-fatal failure naming it and returns nullptr, so one test can report several missing
  // widgets.
  template <class T>
  T* child(const char* name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Fields are destroyed in reverse order. The window goes before the Desktop it refers to, and
  // the Desktop goes before the ui, starter and windows it was given. The temporary folder is
  // removed last of all.
  QTemporaryDir dir;
  QString root;
  ScriptedUi ui;
  RecordingStarter starter;
  QtWindows windows;
  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<MainWindow> window;
};

// With no PXOpt.INI written, the title shows the Mastery Items First choice. The whole start-up is
// expected to raise no message at all.
TEST_F(MainWindowTest, OpensOnTheProgramFolderWithItsListsAndLabels) {
  open();
  EXPECT_EQ(window->objectName(), "Mtf1");
  EXPECT_EQ(window->windowTitle(), "Veltrane (by Mastery Items First)");
  EXPECT_EQ(entries(child<QListWidget>("File1")), (QStringList{"206A.ANS", "206B.ANS"}));
  EXPECT_EQ(entries(child<QListWidget>("List1")), (QStringList{"none", "206A.iai"}));
  EXPECT_EQ(entries(child<QListWidget>("File2")), QStringList{"Old.txt"});
  EXPECT_EQ(child<QListWidget>("File1")->selectionMode(), QAbstractItemView::ExtendedSelection);
  // At start-up every path label and every information label under the three boxes holds its
  // placeholder text.
  for (const char* name : {"Label8", "Label10", "Label12"}) EXPECT_EQ(child<QLabel>(name)->text(), "Path to file.");
  for (const char* name : {"Label9", "Label11", "Label13"})
    EXPECT_EQ(child<QLabel>(name)->text(), "File size, date, and time.");
  EXPECT_EQ(child<QLabel>("Label7")->text(), QString(kManualInstructionText));
  EXPECT_EQ(child<QLabel>("Label2")->text(),
            "F1=Help      F2=View & Edit      F3=Results      F5=Custom      F6=Students      F7=About      F8=Support      F9=Bank");
  EXPECT_FALSE(child<QLabel>("Picture1")->isVisible());
  // These labels have no fixed text to check; calling child only fails the test if one of them is
  // missing.
  for (const char* name : {"Label1", "Label3", "Label4", "Label5", "Label6"}) child<QLabel>(name);

  // Buttons are named Command1_0 to Command1_6 in this order. The '&' marks each caption's
  // keyboard accelerator.
  const char* captions[] = {"(3) &Process", "Load &Ref", "Load &Ans", "&Delete", "E&xit", "&Keep", "&Select"};
  for (int i = 0; i < 7; ++i) {
    auto* button = child<QPushButton>(QStringLiteral("Command1_%1").arg(i).toUtf8().constData());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), captions[i]);
    // Only index 6, Select, is expected to be hidden; all six others show.
    EXPECT_EQ(button->isVisible(), i != 6) << "Select is hidden";
  }
  EXPECT_TRUE(child<QPushButton>("Command1_0")->isEnabled());
  EXPECT_TRUE(ui.messages.empty());
}

// Row 0 of box 3 is Old.txt. Its label shows the RESULTS folder with a trailing slash. The size
// starts the information text: "old report" is 10 bytes plus CRLF, which gives 12.
TEST_F(MainWindowTest, ChoosingAnEntryShowsItsFolderAndInformation) {
  open();
  child<QListWidget>("File2")->setCurrentRow(0);
  EXPECT_EQ(fullText(child<QLabel>("Label12")), root + "/RESULTS/");
  EXPECT_TRUE(child<QLabel>("Label13")->text().startsWith(" 12  "));
  // Row 0 of box 2 is "none", and choosing it puts "Path to File." (capital F) in the label. This
  // differs from the start-up placeholder.
  child<QListWidget>("List1")->setCurrentRow(0);
  EXPECT_EQ(child<QLabel>("Label10")->text(), "Path to File.");
}

// The help window is opened twice. The check that topic 1 shows at every opening would fail on the
// second pass if the window kept topic 9, which the first pass chose.
TEST_F(MainWindowTest, F1ShowsTheNineHelpTopics) {
  open();
  for (int opening = 0; opening < 2; ++opening) {
    bool seen = false;
    // A handler is registered before the key press because the modal's exec blocks inside the key
    // event. The key press returns only after the handler closes the window with Command1.
    whenModalOpens([&](QWidget* modal) {
      EXPECT_EQ(modal->objectName(), "Help1");
      EXPECT_EQ(modal->windowTitle(), "Veltrane    HELP");
      // Strips Label1 to Label9 hold topics 1 to 9, so helpTopics()[0] is never shown on a strip.
      for (int n = 1; n <= 9; ++n) {
        auto* strip = modal->findChild<QLabel*>(QStringLiteral("Label%1").arg(n));
        ASSERT_NE(strip, nullptr) << n;
        EXPECT_EQ(strip->text(), toQ(helpTopics()[static_cast<std::size_t>(n)]));
      }
      auto* text = modal->findChild<QLabel*>("Label10");
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->text(), toQ(helpTopics()[1])) << "topic 1 at every opening";
      EXPECT_FALSE(QFontInfo(text->font()).fixedPitch());
      QTest::mouseClick(modal->findChild<QLabel*>("Label9"), Qt::LeftButton);
      // Clicking strip 9 switches the text to the grade-key topic and to a fixed-pitch font, while
      // topic 1 used a proportional one.
      EXPECT_TRUE(text->text().startsWith(" 9. Grade Key"));
      EXPECT_TRUE(QFontInfo(text->font()).fixedPitch()) << "grade-key columns stay aligned";
      seen = true;
      QTest::mouseClick(modal->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    });
    QTest::keyClick(child<QListWidget>("File1"), Qt::Key_F1);  // the window sees keys first
    EXPECT_TRUE(seen);
  }
}

// The dialog is expected to list one entry per section and offer one radio button per choice line.
// With two choices, Option1_2 stays hidden. Option1_1 carries the commented-out Discrimination
// choice.
TEST_F(MainWindowTest, F5OpensTheOptionsDialogAndAppliesItsChoice) {
  writeFile(root + "/PXOpt.INI", kOptions);
  open("QWAbshl7");  // a command line keeps the dialog closed at start-up
  bool seen = false;
  whenModalOpens([&](QWidget* modal) {
    EXPECT_EQ(modal->objectName(), "Ini1");
    auto* list = modal->findChild<QListWidget*>("List1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(entries(list), (QStringList{"Optimize", "Page1Rel"}));
    EXPECT_EQ(modal->findChild<QLabel*>("Label1")->text(), "All Features");
    auto* second = modal->findChild<QRadioButton*>("Option1_1");
    EXPECT_EQ(second->text(), "Discrimination");
    EXPECT_FALSE(modal->findChild<QRadioButton*>("Option1_2")->isVisible());
    EXPECT_TRUE(modal->findChild<QRadioButton*>("Option2_0")->isChecked());
    EXPECT_FALSE(modal->findChild<QPushButton*>("Command1_3")->isVisible());
    QTest::mouseClick(second, Qt::LeftButton);
    seen = true;
    // Command1_0 closes the dialog with the chosen option. The title and the file on disk are
    // checked only after the modal's exec has returned.
    QTest::mouseClick(modal->findChild<QPushButton*>("Command1_0"), Qt::LeftButton);
  });
  QTest::keyClick(window.get(), Qt::Key_F5);
  EXPECT_TRUE(seen);
  EXPECT_EQ(window->windowTitle(), "Veltrane (by Discrimination)");
  EXPECT_TRUE(readFile(root + "/PXOpt.INI").contains(" Optimize=Discrimination\r\n"));
}

// Process with nothing selected raises exactly one message and writes nothing. Selecting the first
// answer file then writes OptRel.txt, and box 3 gains it in sorted order.
TEST_F(MainWindowTest, ProcessWritesTheReportAndBoxThreeShowsIt) {
  open();
  QTest::mouseClick(child<QPushButton>("Command1_0"), Qt::LeftButton);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "No File Selected");

  child<QListWidget>("File1")->item(0)->setSelected(true);
  QTest::mouseClick(child<QPushButton>("Command1_0"), Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(root + "/RESULTS/OptRel.txt"));
  EXPECT_EQ(entries(child<QListWidget>("File2")), (QStringList{"Old.txt", "OptRel.txt"}));
  // A fresh report counts as results not yet kept.
  EXPECT_TRUE(desktop->shell.resultsUnkept);

  // Discrimination mode names the report OptDis.txt.
  desktop->options.optimize = "Discrimination";
  QTest::mouseClick(child<QPushButton>("Command1_0"), Qt::LeftButton);
  EXPECT_EQ(entries(child<QListWidget>("File2")), (QStringList{"Old.txt", "OptDis.txt", "OptRel.txt"}));
}

// The dialog starts on the ANSWERS folder with no trailing slash. Typing another folder and
// accepting copies that folder's answer file into ANSWERS, and box 1 lists it.
TEST_F(MainWindowTest, LoadAnsCopiesFromTheFolderEnteredInItsDialog) {
  writeFile(root + "/floppy/Quiz3.ANS", "999000111 AB\r\n");
  open();
  whenModalOpens([&](QWidget* modal) {
    EXPECT_EQ(modal->objectName(), "ANS1");
    auto* entry = modal->findChild<QLineEdit*>("Text2");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), root + "/ANSWERS");
    entry->setText(root + "/floppy");
    QTest::mouseClick(modal->findChild<QPushButton*>("Command1_0"), Qt::LeftButton);
  });
  QTest::mouseClick(child<QPushButton>("Command1_2"), Qt::LeftButton);
  EXPECT_EQ(entries(child<QListWidget>("File1")), (QStringList{"206A.ANS", "206B.ANS", "Quiz3.ANS"}));
}

// One scripted No answers the prompt Exit raises. The program then ends through the programEnded
// signal with code 0 and hides the window, and the answer files are still on disk.
TEST_F(MainWindowTest, ExitEndsTheProgramThroughTheApplication) {
  open();
  QSignalSpy ended(window.get(), &MainWindow::programEnded);
  ui.answers = {Answer::No};
  QTest::mouseClick(child<QPushButton>("Command1_4"), Qt::LeftButton);
  ASSERT_EQ(ended.count(), 1);
  EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(QFile::exists(root + "/ANSWERS/206A.ANS"));
}

// QtUi shows a real QMessageBox here. The CRLF in the text arrives as a single newline, and the
// default answer No becomes the default button, so Return returns No.
TEST(QtUiTest, MessageBoxHasItsIconButtonsAndDefaultButton) {
  QtUi ui;
  bool seen = false;
  whenModalOpens([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Delete all files?");
    EXPECT_EQ(box->text(), "line one\nline two");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    seen = true;
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_EQ(ui.message("Delete all files?", "line one\r\nline two", Icon::Critical, Buttons::YesNo, Answer::No),
            Answer::No);
  EXPECT_TRUE(seen);

  // With OkCancel and Ok as the default, Return gives Ok, so the default button follows the
  // requested answer rather than a fixed one.
  whenModalOpens([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
  EXPECT_EQ(ui.message("Question", "Go on?", Icon::Information, Buttons::OkCancel, Answer::Ok), Answer::Ok);
}

// OK returns the typed text, and Escape returns nullopt. A caller can therefore tell a cancel from
// an empty entry.
TEST(QtUiTest, InputBoxReturnsTheTextOrNothingOnCancel) {
  QtUi ui;
  whenModalOpens([](QWidget* modal) {
    auto* edit = modal->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText("LESSON1");
    QTest::keyClick(modal, Qt::Key_Return);
  });
  EXPECT_EQ(ui.input("Keep Answer and Result Files", "Please enter", ""), std::optional<std::string>("LESSON1"));
  whenModalOpens([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_EQ(ui.input("Keep Answer and Result Files", "Please enter", ""), std::nullopt);
}

TEST(QtUiTest, MonitorShowsSixLinesWhileARunWorks) {
  QtUi ui;
  EXPECT_EQ(ui.monitor().objectName(), "Clp2");
  EXPECT_EQ(ui.monitor().windowTitle(), "Analysis Monitor");
  EXPECT_FALSE(ui.monitor().windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(ui.monitor().line(0), "Label1");
  EXPECT_EQ(ui.monitor().line(5), "6");
  ui.monitorShow();
  EXPECT_TRUE(ui.monitor().isVisible());
  ui.monitorSetLine(3, "Questions Grouped by Level of Thinking");
  auto* line = ui.monitor().findChild<QLabel*>("Label1_3");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "Questions Grouped by Level of Thinking");
  EXPECT_TRUE(line->font().bold());
  ui.monitorClose();
  EXPECT_FALSE(ui.monitor().isVisible());
}

// --- Mends ---

// Each line is painted when it is set, before the run returns to the event
// loop: the label gets its paint event inside monitorSetLine.
TEST(QtUiTest, MonitorPaintsEachLineAtOnce) {
  // Setting a line on the hidden monitor is expected to show it. Exposure is asserted because no
  // paint event reaches a window that is not exposed.
  QtUi ui;
  // The reliability optimisation writes line 0 before the stages show the
  // monitor: a written line shows it.
  ui.monitorSetLine(0, "Scanning all 40 items of 206A.ANS");
  EXPECT_TRUE(ui.monitor().isVisible());
  ASSERT_TRUE(ui.monitor().windowHandle() && ui.monitor().windowHandle()->isExposed());
  auto* line = ui.monitor().findChild<QLabel*>("Label1_2");
  ASSERT_NE(line, nullptr);
  // The filter counts paint events on the line label and keeps the text the label had at that
  // moment. It returns false, so the label still paints itself normally.
  struct PaintCounter : QObject {
    int paints = 0;
    QString textAtPaint;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        ++paints;
        textAtPaint = static_cast<QLabel*>(watched)->text();
      }
      return false;
    }
  } counter;
  line->installEventFilter(&counter);
  // Two texts are set in a row. The second must paint again with its own text, which shows that
  // each set line is painted and not just the first one that showed the window.
  for (const char* text : {"Stage 1", "Stage 2"}) {
    const int before = counter.paints;
    ui.monitorSetLine(2, text);
    EXPECT_GT(counter.paints, before) << text;
    EXPECT_EQ(counter.textAtPaint, text);
  }
  ui.monitorClose();
}

// The Keep prompt holds the program folder: it wraps, and the box fits a
// 1024x768 screen even for a long folder.
TEST(QtUiTest, TheKeepPromptWrapsWithinASmallScreen) {
  // The prompt embeds a long folder path. The handler measures the frame of the open box and
  // closes it with Escape.
  QtUi ui;
  const std::string folder = "/home/teacher/Documents/School/2026-2027/Chemistry/Period 4/Unit tests";
  const std::string prompt =
      "Please enter the folder name (8 characters maximum) in which to keep all the files showing in the answers, "
      "reference and results boxes.  A new folder will be appended to the path: " +
      folder + "/KEEP/.  Files in an old folder will be overwritten by files of the same name. ";
  QSize seen;
  whenModalOpens([&](QWidget* modal) {
    seen = modal->frameGeometry().size();
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  ui.input("Keep Answer and Result Files", prompt, "");
  // A positive width shows the handler really ran; the other two checks require the box to fit a
  // 1024x768 screen.
  EXPECT_GT(seen.width(), 0);
  EXPECT_LE(seen.width(), 1024);
  EXPECT_LE(seen.height(), 768);
}

// A folder path far wider than the labels under the boxes changes neither
// the window's size nor the labels' height.
TEST_F(MainWindowTest, ALongFolderPathDoesNotResizeTheWindow) {
  // Row 0 of box 3 is chosen first so Label12 shows a path. processEvents lets the layout settle
  // before the size is recorded.
  open();
  child<QListWidget>("File2")->setCurrentRow(0);
  QApplication::processEvents();
  const QSize before = window->size();
  // The path gains 40 'x' and 40 'y' characters plus folders and still ends in a slash, so it is
  // far wider than the label.
  const std::string longPath = fromQ(root) + std::string(40, 'x') + "/deeper/" + std::string(40, 'y') + "/RESULTS/";
  desktop->state.resultsPath = longPath;
  window->sync();
  QApplication::processEvents();
  EXPECT_EQ(window->size(), before);
  // The tooltip carries the whole path while the label's own text is shortened, and the window
  // keeps the size it had.
  EXPECT_EQ(fullText(child<QLabel>("Label12")), toQ(longPath));
  EXPECT_NE(child<QLabel>("Label12")->text(), toQ(longPath)) << "shortened on screen";
}

// Help topics with the keyboard: digit keys jump, arrow keys move, and the
// strip with the focus is the topic shown.
TEST_F(MainWindowTest, HelpTopicsAreReachableWithTheKeyboard) {
  // Key 4 jumps straight to topic 4. Down moves to 5, and two Ups move to 3, so arrows move
  // relative to the topic shown.
  open();
  bool seen = false;
  whenModalOpens([&](QWidget* modal) {
    auto* text = modal->findChild<QLabel*>("Label10");
    QTest::keyClick(modal, Qt::Key_4);
    EXPECT_TRUE(text->text().startsWith(" 4. Reliability Estimate"));
    QTest::keyClick(modal, Qt::Key_Down);
    EXPECT_TRUE(text->text().startsWith(" 5. Reliability Rank"));
    QTest::keyClick(modal, Qt::Key_Up);
    QTest::keyClick(modal, Qt::Key_Up);
    EXPECT_TRUE(text->text().startsWith(" 3. Demonstration"));
    // Topic 3 is expected to mention the report name OptRel.txt, and Label11 carries a fixed
    // pointer to the README.
    EXPECT_NE(text->text().indexOf("OptRel.txt"), -1);
    EXPECT_EQ(modal->findChild<QLabel*>("Label11")->text(), "Read the README for a complete description and warranty.");
    seen = true;
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  QTest::keyClick(window.get(), Qt::Key_F1);
  EXPECT_TRUE(seen);
}

// Under the topics, each newer window links to its page of the manual, here
// docs/ of the source tree beside the build folder.
TEST_F(MainWindowTest, HelpLinksTheNewerWindowsToTheirManualPages) {
  // Label12 is rich text whose links open outside the program. The regex pulls each link's target
  // and caption.
  open();
  bool seen = false;
  whenModalOpens([&](QWidget* modal) {
    auto* links = modal->findChild<QLabel*>("Label12");
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->openExternalLinks());
    const QRegularExpression href(QStringLiteral("<a href=\"([^\"]+)\">([^<]+)</a>"));
    QStringList shown;
    for (auto it = href.globalMatch(links->text()); it.hasNext();) {
      const auto match = it.next();
      // Each target must be a file URL to a file that exists. section('/', -2) keeps the last two
      // path parts, for example docs/paper.md. Two captions are expected to share that page.
      const QString file = QUrl(match.captured(1)).toLocalFile();
      EXPECT_TRUE(QFileInfo(file).isFile()) << fromQ(file);
      shown << match.captured(2) + " " + file.section('/', -2);
    }
    EXPECT_EQ(fromQ(shown.join(", ")),
              "Scan Sheets docs/paper.md, Review docs/paper.md, Results (F3) docs/regrade.md, "
              "Students (F6) docs/students.md, Bank (F9) docs/bank.md");
    seen = true;
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  QTest::keyClick(window.get(), Qt::Key_F1);
  EXPECT_TRUE(seen);
}

// The expected description joins the comment lines after the header comment: the three lines of
// one sentence become one line, while each line starting with ',' stays on a line of its own.
TEST_F(MainWindowTest, TheOptionsWindowShowsWhatTheFileSaysAboutASection) {
  writeFile(root + "/PXOpt.INI",
            "[Optimize].1              ; how the test is optimised\r\n"
            "          ; Reliability: drop the question that adds least, one\r\n"
            "          ; at a time, and rescore on the best 50,\r\n"
            "          ; 40 and 30 questions.\r\n"
            "          ; ,90,80,0  A,B,F\r\n"
            "          ; ,92,83,0  A,B,F too\r\n"
            " Optimize=Reliability\r\n"
            ";Optimize=Discrimination\r\n"
            "\r\n"
            "[Pages1234]\r\n"
            " Pages1234=All 4\r\n"
            "\r\n"
            "; end\r\n");
  open("QWAbshl7");
  bool seen = false;
  whenModalOpens([&](QWidget* modal) {
    auto* description = modal->findChild<QLabel*>("Label4");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text(),
              "how the test is optimised\nReliability: drop the question that adds least, one at a time, and rescore "
              "on the best 50, 40 and 30 questions.\n,90,80,0  A,B,F\n,92,83,0  A,B,F too")
        << "lines cut mid-sentence are joined; a table keeps its lines";
    EXPECT_EQ(modal->findChild<QRadioButton*>("Option1_0")->text(), "Reliability");
    // Row 1 is the Pages1234 section, which has no comment, so the description becomes empty.
    modal->findChild<QListWidget*>("List1")->setCurrentRow(1);
    EXPECT_EQ(description->text(), "") << "a section without a comment";
    seen = true;
    // Command1_2 closes the dialog. This test checks nothing on disk afterwards.
    QTest::mouseClick(modal->findChild<QPushButton*>("Command1_2"), Qt::LeftButton);
  });
  QTest::keyClick(window.get(), Qt::Key_F5);
  EXPECT_TRUE(seen);
}

// --- Conveniences ---

TEST_F(MainWindowTest, FilesDroppedOnBoxOneAreCopiedIn) {
  writeFile(root + "/desk/Quiz7.ANS", "999000111 AB\r\n");
  open();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(root + "/desk/Quiz7.ANS")});
  QWidget* target = child<QListWidget>("File1")->viewport();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // The copied file must match the dropped one byte for byte, CRLF included, and box 1 lists it in
  // sorted order.
  EXPECT_EQ(readFile(root + "/ANSWERS/Quiz7.ANS"), "999000111 AB\r\n");
  EXPECT_EQ(entries(child<QListWidget>("File1")), (QStringList{"206A.ANS", "206B.ANS", "Quiz7.ANS"}));
}

// A file copied into ANSWERS from outside shows up without a command.
TEST_F(MainWindowTest, FilesArrivingFromOutsideAppearWithoutACommand) {
  // The files are written after the window is open. qWaitFor keeps the event loop running for up
  // to 5 seconds, so the window can take notice of the folders without any button being pressed.
  open();
  writeFile(root + "/ANSWERS/Late.ANS", "999000111 AB\r\n");
  writeFile(root + "/RESULTS/New.txt", "r\r\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return entries(child<QListWidget>("File1")).contains("Late.ANS"); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return entries(child<QListWidget>("File2")).contains("New.txt"); }, 5000));
}

// chooseFolder is swapped for a stub. The stub records the folder the chooser starts in and
// returns a folder without a trailing slash; the entry is then expected to hold it with one.
TEST_F(MainWindowTest, BrowseFillsTheFolderEntry) {
  writeFile(root + "/floppy/Quiz3.ANS", "999000111 AB\r\n");
  open();
  QString startedAt;
  chooseFolder = [&](QWidget*, const QString& start) {
    startedAt = start;
    return root + "/floppy";
  };
  whenModalOpens([&](QWidget* modal) {
    QTest::mouseClick(modal->findChild<QPushButton*>("Browse"), Qt::LeftButton);
    EXPECT_EQ(modal->findChild<QLineEdit*>("Text2")->text(), root + "/floppy/");
    QTest::mouseClick(modal->findChild<QPushButton*>("Command1_0"), Qt::LeftButton);
  });
  QTest::mouseClick(child<QPushButton>("Command1_2"), Qt::LeftButton);
  EXPECT_EQ(startedAt, root + "/ANSWERS");
  EXPECT_TRUE(entries(child<QListWidget>("File1")).contains("Quiz3.ANS"));
}

// Load Ans takes another tool's export: the chosen file becomes an answer file.
TEST_F(MainWindowTest, LoadAnsImportsAnExportChosenInTheFileChooser) {
  open();
  QString offered;
  // The stubbed chooser records the filter it was offered and picks a CSV export from the test
  // data tree. The answer file takes the export's base name with the .ANS extension.
  chooseExportFile = [&](QWidget*, const QString& filter) {
    offered = filter;
    return QStringLiteral(VELTRANE_TEST_DATA "/import/plain/plain.csv");
  };
  whenModalOpens([&](QWidget* modal) { QTest::mouseClick(modal->findChild<QPushButton*>("Import"), Qt::LeftButton); });
  QTest::mouseClick(child<QPushButton>("Command1_2"), Qt::LeftButton);
  EXPECT_TRUE(offered.contains("*.csv")) << offered.toStdString();
  EXPECT_TRUE(QFile::exists(root + "/ANSWERS/plain.ANS"));
  // The file exists as soon as the click returns. Box 1 may list it only later, so the list is
  // polled.
  EXPECT_TRUE(QTest::qWaitFor([&] { return entries(child<QListWidget>("File1")).contains("plain.ANS"); }, 5000));
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().title, "Answers Imported");
}

// Load Ans scans sheets: the chosen scan is read (veltrane-paper scripted
// here), the doubtful reading is decided in the review window with the
// keyboard, and the answer file the second reading wrote is selected in box 1.
TEST_F(MainWindowTest, LoadAnsScansSheetsThroughTheReviewWindow) {
  // Stands in for the paper tool. A "sheet-title" call always answers Unit_3 and is not counted as
  // a run. The first counted run writes review.csv with one faint reading whose answer column is
  // empty, and returns a non-zero first field with a line saying one reading is left to review.
  // The second run expects the review to have filled that column with A, then writes SCAN.ANS and
  // returns its path.
  struct Runner : PaperRunner {
    QString root;
    int runs = 0;
    Result run(const std::filesystem::path& here, const std::vector<std::string>& args) override {
      if (args.at(0) == "sheet-title") return {0, {"Unit_3"}, ""};
      if (++runs == 1) {
        writeFile(toQ((here / "review.csv").string()),
                  "file,page,id,question,reason,darkness,answer\r\nscan.png,1,S05,q2,faint,A=0.3 B=0.0,\r\n");
        return {1, {"pages 1", "page 1"}, "veltrane: 1 reading is left to review\n"};
      }
      EXPECT_NE(readFile(toQ((here / "review.csv").string())).indexOf("faint,A=0.3 B=0.0,A\r\n"), -1);
      writeFile(root + "/ANSWERS/SCAN.ANS", "999000111 AB\r\nS05       AA\r\n");
      return {0, {fromQ(root) + "/ANSWERS/SCAN.ANS"}, ""};
    }
  };
  // The scan chooser and runner factory are global hooks. The test saves the earlier ones and puts
  // them back after the click, so later tests get them unchanged.
  const auto keepRunner = makePaperRunner;
  const auto keepChooser = chooseScanFiles;
  writeFile(root + "/in/scan.png", "pixels");
  chooseScanFiles = [&](QWidget*, const QString&) { return QStringList{root + "/in/scan.png"}; };
  makePaperRunner = [&](QWidget*) {
    auto r = std::make_unique<Runner>();
    r->root = root;
    return r;
  };
  // Queues one typed answer for the input prompt that the scanning raises.
  ui.inputs.push_back(std::string("SCAN"));
  open();
  bool reviewed = false;
  // The review window opens modally from inside the Load Ans dialog. Its handler is therefore
  // registered inside the dialog's handler, before the first entry of the Scan button's menu is
  // triggered.
  whenModalOpens([&](QWidget* modal) {
    whenModalOpens([&](QWidget* review) {
      EXPECT_EQ(review->objectName(), "Review");
      QTest::keyClick(review, Qt::Key_A);
      // A, then Enter, records answer A for the doubtful reading; the window must stay open after
      // Enter alone, and only Ctrl+Enter finishes the review.
      QTest::keyClick(review, Qt::Key_Return);
      EXPECT_TRUE(review->isVisible()) << "Enter alone never finishes the review";
      QTest::keyClick(review, Qt::Key_Return, Qt::ControlModifier);
      reviewed = true;
    });
    auto* scan = modal->findChild<QPushButton*>("Scan");
    ASSERT_NE(scan, nullptr);
    scan->menu()->actions().at(0)->trigger();
  });
  QTest::mouseClick(child<QPushButton>("Command1_2"), Qt::LeftButton);
  makePaperRunner = keepRunner;
  chooseScanFiles = keepChooser;
  EXPECT_TRUE(reviewed);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().title, "Sheets Scanned");
  EXPECT_TRUE(QTest::qWaitFor([&] { return entries(child<QListWidget>("File1")).contains("SCAN.ANS"); }, 5000));
  const auto selected = child<QListWidget>("File1")->selectedItems();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front()->text(), "SCAN.ANS");
  // One green box: what to do now (Process), not the instruction before it.
  EXPECT_TRUE(child<QLabel>("Picture1")->isVisible());
  EXPECT_FALSE(child<QLabel>("Label7")->isVisible());
  EXPECT_EQ(readFile(root + "/in/scan.png"), "pixels");
  EXPECT_EQ(QDir(root + "/SCANS").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// Double-clicking a report opens the built-in viewer (nothing configured).
TEST_F(MainWindowTest, DoubleClickingAReportOpensTheBuiltInViewer) {
  // The custom file is rewritten without a word processor line, so nothing is configured. Each
  // form feed in the report becomes a page break line, and pageBreakLine(2) marks the start of
  // page two.
  writeFile(root + "/CustomS.INI", "Message1=0 ;\r\n");
  writeFile(root + "/RESULTS/OptRel.txt", "PAGE ONE\r\n\fPAGE TWO\r\n\f");
  open();
  auto* box3 = child<QListWidget>("File2");
  // The double-click signal is emitted directly, with no mouse event. The assertion message lists
  // what was started, how many messages appeared and the word processor path, to show where the
  // report went instead.
  emit box3->itemDoubleClicked(box3->findItems("OptRel.txt", Qt::MatchExactly).front());
  ASSERT_TRUE(windows.lastViewer) << starter.started.size() << " started, " << ui.messages.size() << " messages, wp=" << desktop->custom.wordProcessorPath;
  auto* viewer = qobject_cast<ReportViewer*>(windows.lastViewer.data());
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(starter.started.empty());
  EXPECT_TRUE(viewer->text()->toPlainText().startsWith("PAGE ONE\n" + ReportViewer::pageBreakLine(2) + "\nPAGE TWO"));
  viewer->close();
}

// Enter on a selected entry opens it as a double click does: a report in
// the built-in viewer, an answer file with the viewer program; Esc and
// Ctrl+W close the report viewer.
TEST_F(MainWindowTest, EnterOpensTheSelectedEntryAndEscOrCtrlWClosesTheViewer) {
  // A Viewer program is configured here, so answer files open through the starter while reports
  // still open in the built-in viewer.
  writeFile(root + "/CustomS.INI", "Message1=0 ;\r\nViewer=/opt/editor ;\r\n");
  writeFile(root + "/RESULTS/OptRel.txt", "PAGE ONE\r\n");
  open();
  auto* box3 = child<QListWidget>("File2");
  box3->setFocus();
  // Return with no selection must open nothing.
  QTest::keyClick(box3, Qt::Key_Return);
  EXPECT_FALSE(windows.lastViewer) << "nothing selected: nothing opens";
  for (const auto& closeKey : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    // Row 1 is OptRel.txt because Old.txt sorts first.
    box3->setCurrentRow(1);  // OptRel.txt
    ASSERT_TRUE(box3->currentItem()->isSelected());
    QTest::keyClick(box3, Qt::Key_Return);
    ASSERT_TRUE(windows.lastViewer);
    QWidget* viewer = windows.lastViewer;
    EXPECT_TRUE(viewer->windowTitle().startsWith("OptRel.txt")) << viewer->windowTitle().toStdString();
    // The viewer is activated first so the close key reaches it. lastViewer becomes null once the
    // closed viewer is deleted, and the loop checks this for both Esc and Ctrl+W.
    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    QTest::keySequence(viewer, closeKey);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows.lastViewer.isNull(); }, 2000)) << closeKey.toString().toStdString();
  }

  auto* box1 = child<QListWidget>("File1");
  box1->setCurrentRow(0);
  box1->item(0)->setSelected(true);
  // Enter on the keypad does for box 1 what Return does for box 3. The starter receives the viewer
  // path followed by the answer file's full path.
  QTest::keyClick(box1, Qt::Key_Enter);
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0], (std::vector<std::string>{"/opt/editor", fromQ(root) + "/ANSWERS/206A.ANS"}));
}

// The window grows and shrinks down to the size it opens at; the lists take the room.
TEST_F(MainWindowTest, TheWindowResizesAndTheListsGrowWithIt) {
  // adjustSize first, then the minimum size hint is taken as the floor that the later 100x100
  // resize must not go below.
  open();
  window->adjustSize();
  const QSize least = window->minimumSizeHint();
  auto* box1 = child<QListWidget>("File1");
  auto* box3 = child<QListWidget>("File2");
  window->resize(least);
  // The short waits let the resize events reach the layout before the list sizes are read.
  QTest::qWait(50);
  EXPECT_GE(box1->width(), 220);
  EXPECT_GE(box1->height(), 200);
  // Growing by 300 by 240 must pass the room to the lists. Boxes 1 and 3 must end up the same
  // size.
  window->resize(least.width() + 300, least.height() + 240);
  QTest::qWait(50);
  EXPECT_GE(box1->width(), 300);
  EXPECT_GE(box1->height(), 400);
  EXPECT_EQ(box3->size(), box1->size()) << "the three lists share the room";
  window->resize(100, 100);
  QTest::qWait(50);
  EXPECT_GE(window->width(), least.width());
  EXPECT_GE(window->height(), least.height());
}

// Three pages of five lines each end in a form feed, and a fourth page holds a single table line.
// That gives 4 pages and 3 page break lines between them.
TEST(ReportViewerTest, FixedPitchPageBreaksFindAndPdf) {
  QTemporaryDir dir;
  const QString report = dir.path() + "/OptDis.txt";
  QByteArray text;
  for (int page = 1; page <= 3; ++page) {
    for (int line = 0; line < 5; ++line) text += "page " + QByteArray::number(page) + " line " + QByteArray::number(line) + "\r\n";
    text += "\f";
  }
  text += "TABLE D4 on page four\r\n";
  writeFile(report, text);
  ReportViewer viewer(report);
  // The viewer lives on the stack, so deleting itself on close is turned off.
  viewer.setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_TRUE(QFontInfo(viewer.text()->font()).fixedPitch());
  ASSERT_EQ(viewer.pages().size(), 4);
  EXPECT_EQ(viewer.text()->toPlainText().count("---- page "), 3);

  // find selects the match. Searching for the first line from below it wraps to the top, and a
  // missing text returns false.
  EXPECT_TRUE(viewer.find("TABLE D4"));
  EXPECT_EQ(viewer.text()->textCursor().selectedText(), "TABLE D4");
  EXPECT_TRUE(viewer.find("page 1 line 0")) << "wraps to the top";
  EXPECT_FALSE(viewer.find("TABLE R1"));

  // One printed page per report page (each is short).
  const QString pdf = dir.path() + "/OptDis.pdf";
  ASSERT_TRUE(viewer.saveAsPdf(pdf));
  const QByteArray bytes = readFile(pdf);
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // Each page object is counted as "/Type /Page" followed by a newline, a carriage return or a
  // space, so "/Type /Pages" is never counted. Four short pages must print as four sheets.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 4)
      << bytes.count("/Type /Page");
}

// Save as PDF fills the page width: the widest line of a report of 80
// columns ends near the right margin, not in the middle of the sheet.
TEST(ReportViewerTest, PdfLinesFillThePageWidth) {
  // pdftotext turns the PDF into word boxes; without the tool the test is skipped.
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) missing";
  QTemporaryDir dir;
  const QString report = dir.path() + "/OptRel.txt";
  // The second line is 80 characters wide (79 eights and a W), the widest line of an 80-column
  // report.
  writeFile(report, "short line\r\n" + QByteArray(79, '8') + "W\r\n");
  ReportViewer viewer(report);
  viewer.setAttribute(Qt::WA_DeleteOnClose, false);
  const QString pdf = dir.path() + "/OptRel.pdf";
  ASSERT_TRUE(viewer.saveAsPdf(pdf));
  QProcess pdftotext;
  pdftotext.start("pdftotext", {"-bbox", pdf, "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(20000));
  const QString xml = QString::fromUtf8(pdftotext.readAllStandardOutput());
  const QRegularExpression page("<page width=\"([0-9.]+)\"");
  const QRegularExpression word("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>8+W<");
  const auto pageMatch = page.match(xml);
  const auto wordMatch = word.match(xml);
  ASSERT_TRUE(pageMatch.hasMatch() && wordMatch.hasMatch()) << xml.left(800).toStdString();
  const double width = pageMatch.captured(1).toDouble();
  // 15 mm is 15 / 25.4 * 72, about 42.5 points. The word must start within 6 points of that margin
  // and end between width - 57.5 and width - 40.5 points.
  const double margin = 15 / 25.4 * 72;  // 15 mm in points
  EXPECT_NEAR(wordMatch.captured(1).toDouble(), margin, 6);
  EXPECT_GT(wordMatch.captured(2).toDouble(), width - margin - 15) << "the line ends short of the right margin";
  EXPECT_LE(wordMatch.captured(2).toDouble(), width - margin + 2) << "the line runs into the margin";
}

// Delete moves the report to the desktop trash (here a trash under the test's
// own data folder).
TEST_F(MainWindowTest, DeleteMovesTheReportToTheTrash) {
  // Pointing XDG_DATA_HOME at a folder under the test's data makes QFile::moveToTrash use
  // home/Trash there. The variable is unset right after the click, so later tests see the usual
  // value.
  const QString home = root + "/xdg";
  QDir().mkpath(home);
  qputenv("XDG_DATA_HOME", home.toLocal8Bit());
  open();
  // The Desktop's trash hook is replaced after open, with a direct call to QFile::moveToTrash.
  desktop->moveToTrash = [](const std::filesystem::path& file) { return QFile::moveToTrash(toQ(file.string())); };
  child<QListWidget>("File2")->setCurrentRow(0);
  ui.answers = {Answer::Ok};
  QTest::mouseClick(child<QPushButton>("Command1_3"), Qt::LeftButton);
  qunsetenv("XDG_DATA_HOME");
  EXPECT_FALSE(QFile::exists(root + "/RESULTS/Old.txt"));
  // The freedesktop trash layout keeps the file under files/ and a .trashinfo record under info/.
  EXPECT_EQ(readFile(home + "/Trash/files/Old.txt"), "old report\r\n");
  EXPECT_TRUE(QFile::exists(home + "/Trash/info/Old.txt.trashinfo"));
}

// --- Item analysis after Process ---

// The chosen formats are written beside the report and listed in box 3; the
// HTML report goes to the desktop's opener (the browser), not the text viewer.
TEST_F(MainWindowTest, ExportAfterProcessListsTheHtmlReportThatOpensInTheBrowser) {
  // The Export section is appended after the file's own "; end" line and closes with one of its
  // own.
  writeFile(root + "/PXOpt.INI", kOptions + "[Export]\r\n Export=html\r\n;Export=all\r\n\r\n; end\r\n");
  open("QWAbshl7");
  child<QListWidget>("File1")->item(0)->setSelected(true);
  QTest::mouseClick(child<QPushButton>("Command1_0"), Qt::LeftButton);
  auto* box3 = child<QListWidget>("File2");
  // Box 3 lists the HTML beside the text report, yet keeps the text report as the current row. The
  // HTML embeds SVG charts.
  EXPECT_EQ(entries(box3), (QStringList{"Old.txt", "OptRel.html", "OptRel.txt"}));
  EXPECT_EQ(box3->currentItem()->text(), "OptRel.txt");
  EXPECT_TRUE(readFile(root + "/RESULTS/OptRel.html").contains("<svg"));

  // The HTML goes to the starter with the default viewer and never to the built-in report viewer.
  emit box3->itemDoubleClicked(box3->findItems("OptRel.html", Qt::MatchExactly).front());
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0], (std::vector<std::string>{kDefaultViewer, fromQ(root) + "/RESULTS/OptRel.html"}));
  EXPECT_FALSE(windows.lastViewer) << "the built-in viewer stays for reports";
}

// True when the widget's picture holds more than its background colour.
bool paintsSomething(QWidget* widget) {
  // The pixel at (0, 0) is taken as the background. Every second pixel in both directions is
  // compared with it, so a quarter of the pixels are checked and a null grab counts as painting
  // nothing.
  const QImage image = widget->grab().toImage();
  if (image.isNull()) return false;
  const QRgb background = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixel(x, y) != background) return true;
  return false;
}

// F3 sent to box 3 opens the results of the report just written, in a window that is not modal and
// fits 1024x768.
TEST_F(MainWindowTest, F3ShowsTheChartsAndTheFlaggedItemsAndEscClosesIt) {
  open();
  child<QListWidget>("File1")->item(0)->setSelected(true);
  QTest::mouseClick(child<QPushButton>("Command1_0"), Qt::LeftButton);
  QTest::keyClick(child<QListWidget>("File2"), Qt::Key_F3);
  auto* view = qobject_cast<ResultsWindow*>(windows.results.data());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  EXPECT_EQ(view->windowTitle(), "Results: OptRel.txt");
  EXPECT_FALSE(view->isModal()) << "the main window stays usable";
  EXPECT_LE(view->frameGeometry().width(), 1024);
  EXPECT_LE(view->frameGeometry().height(), 768);

  // Each of the three charts must parse as valid SVG, be wider than 100 pixels and paint something
  // beyond its background.
  for (const char* name : {"Chart_histogram", "Chart_map", "Chart_reliability"}) {
    auto* chart = view->findChild<QSvgWidget*>(name);
    ASSERT_NE(chart, nullptr) << name;
    EXPECT_TRUE(chart->renderer()->isValid()) << name;
    EXPECT_GT(chart->width(), 100) << name;
    EXPECT_TRUE(paintsSomething(chart)) << name;
  }
  // Every question is listed. Item 1 is right for everyone: flagged in plain
  // words, a line in place of its flat trace.
  QTableWidget* questions = view->questions();
  ASSERT_EQ(questions->rowCount(), 5);
  EXPECT_EQ(questions->item(0, 0)->text(), "1");
  EXPECT_EQ(questions->item(0, 5)->text(), "everyone right");
  int flaggedRows = 0;
  // Counts the questions with a non-empty flag in column 5.
  for (int r = 0; r < questions->rowCount(); ++r) flaggedRows += questions->item(r, 5)->text().isEmpty() ? 0 : 1;
  EXPECT_EQ(view->findChild<QSvgWidget*>("Chart_trace-1"), nullptr);
  auto* trace = view->findChild<QLabel*>("Note_trace-1");
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->text(), "Item 1: everyone chose the key (A), so it has no option trace.");
  // Only flagged questions get a trace chart, and item 1 gets a note instead. With two flagged
  // questions, for example, 3 + 2 - 1 = 4 SVG widgets are expected.
  EXPECT_EQ(view->findChildren<QSvgWidget*>().size(), 3 + flaggedRows - 1);
  // Four students in a Guttman pattern leave the Rasch model nothing to
  // estimate: a line, wrapped within the charts' width, in place of the Wright map.
  auto* wright = view->findChild<QLabel*>("Note_wright");
  ASSERT_NE(wright, nullptr);
  EXPECT_TRUE(wright->text().startsWith("No Wright map: the Rasch model needs at least two questions"))
      << wright->text().toStdString();
  // The Wright map note is wrapped so it is no wider than the map chart would be.
  EXPECT_LE(wright->width(), view->findChild<QSvgWidget*>("Chart_map")->width());
  for (QSvgWidget* svg : view->findChildren<QSvgWidget*>()) EXPECT_TRUE(paintsSomething(svg));
  // Choosing a flagged question scrolls its trace (under the other charts) into view.
  QScrollBar* scroll = view->charts()->verticalScrollBar();
  // The charts start scrolled to the top. Choosing row 0 (item 1) must scroll down until its note
  // lies at or below the top of the visible area.
  ASSERT_EQ(scroll->value(), 0);
  questions->setCurrentCell(0, 0);
  EXPECT_GT(scroll->value(), 0);
  EXPECT_GE(trace->mapTo(view->charts()->widget(), QPoint(0, 0)).y(), scroll->value());
  // Without a desktop to act on, the regrade actions stay off.
  for (QAction* action : view->actions()) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_FALSE(view->findChild<QPushButton*>("Drop")->isEnabled());

  QTest::keyClick(view, Qt::Key_Escape);
  // Esc closes the results window, and the window is deleted, which nulls the results pointer. The
  // main window stays shown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return windows.results.isNull(); }, 2000)) << "closed and deleted";
  EXPECT_TRUE(window->isVisible());
}

// The regrade actions of the results view: a button, a key and a list row's
// Undo each change the decisions file, and the view shows the run done again
// in place with the question still chosen.
TEST_F(MainWindowTest, TheResultsViewRegradesTheChosenQuestionAndUndoesIt) {
  open();
  // Giving the windows the Desktop is what enables the regrade actions in this test.
  windows.desktop = desktop.get();
  child<QListWidget>("File1")->item(0)->setSelected(true);
  QTest::mouseClick(child<QPushButton>("Command1_0"), Qt::LeftButton);
  QTest::keyClick(child<QListWidget>("File2"), Qt::Key_F3);
  auto* view = qobject_cast<ResultsWindow*>(windows.results.data());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  auto* menu = view->findChild<QMenuBar*>();
  ASSERT_NE(menu, nullptr);
  QStringList menuTexts;
  for (QAction* a : menu->actions().front()->menu()->actions()) menuTexts << a->text();
  EXPECT_EQ(menuTexts, (QStringList{"Accept also...", "Credit everyone", "Drop", "Change key...", "Undo"}));
  EXPECT_FALSE(view->findChild<QPushButton*>("Drop")->isEnabled()) << "nothing chosen yet";

  // Item 2 (key B: three B, one A): dropped by its button, with a reason.
  QTableWidget* questions = view->questions();
  // Row 1 is question 2, the one with p 0.75. The queued input becomes the reason for the drop.
  questions->setCurrentCell(1, 0);
  ui.inputs = {std::string("misprint")};
  QTest::mouseClick(view->findChild<QPushButton*>("Drop"), Qt::LeftButton);
  // The decisions file is named after the answer file 206A.ANS. The drop line must follow a
  // newline, so it is never the file's first line.
  const QString decisionsFile = root + "/ANSWERS/206A_ANS.regrade.txt";
  EXPECT_TRUE(readFile(decisionsFile).contains("\n2 drop ")) << readFile(decisionsFile).toStdString();
  EXPECT_EQ(view->chosenQuestion(), 2);
  // A dropped question loses its p in column 2, column 6 names its decision, and the decisions
  // table gains one row with the kind in column 1 and the reason in column 3.
  EXPECT_EQ(questions->item(1, 2)->text(), "") << "no p for a dropped question";
  EXPECT_EQ(questions->item(1, 6)->text(), "drop");
  EXPECT_TRUE(view->change()->text().startsWith("Question 2, drop: p 0.75 and r_it ")) << fromQ(view->change()->text());
  ASSERT_EQ(view->decisions()->rowCount(), 1);
  EXPECT_EQ(view->decisions()->item(0, 1)->text(), "drop");
  EXPECT_EQ(view->decisions()->item(0, 3)->text(), "misprint");
  EXPECT_TRUE(view->windowTitle() == "Results: OptRel.txt");

  // Alt+R credits everyone on it too (replacing nothing: another kind); Ctrl+Z undoes the latest.
  ui.inputs = {std::string("")};
  QTest::keyClick(view, Qt::Key_R, Qt::AltModifier);
  ASSERT_EQ(view->decisions()->rowCount(), 2);
  EXPECT_EQ(questions->item(1, 6)->text(), "drop\ncredit everyone");
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(view->decisions()->rowCount(), 1);

  // The list's own Undo takes the drop back; the question is scored again.
  QTest::mouseClick(view->findChild<QPushButton*>("Undo_0"), Qt::LeftButton);
  // Undo_0 belongs to decision row 0, the drop. Rescoring then restores p 0.75, and the table
  // falls back to a single placeholder row.
  EXPECT_TRUE(QTest::qWaitFor([&] { return questions->item(1, 6)->text().isEmpty(); }, 2000));
  EXPECT_EQ(questions->item(1, 2)->text(), "0.75");
  EXPECT_TRUE(view->change()->text().startsWith("Question 2, undo of drop: not scored before, p 0.75 and r_it ")) << fromQ(view->change()->text());
  EXPECT_EQ(view->decisions()->rowCount(), 1) << "the line that says there is none";
  EXPECT_EQ(view->decisions()->item(0, 0)->text(), "None yet: every question is scored by its key.");
  EXPECT_FALSE(readFile(decisionsFile).contains(" drop "));
  // The streamed front() is evaluated only if the check fails, when the list is not empty.
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;

  // Process again in the main window: the view left open is of the earlier run. An action on
  // it is refused and the view shows the latest run, where the same action then works.
  QTest::mouseClick(child<QPushButton>("Command1_0"), Qt::LeftButton);
  ui.messages.clear();
  questions->setCurrentCell(1, 0);
  QTest::mouseClick(view->findChild<QPushButton*>("Drop"), Qt::LeftButton);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "Results Changed");
  EXPECT_FALSE(readFile(decisionsFile).contains(" drop "));
  EXPECT_EQ(view->chosenQuestion(), 2);
  ui.inputs = {std::string("")};
  // After the refusal the view holds the latest run, so the same Drop, with an empty reason, now
  // writes the decision.
  QTest::mouseClick(view->findChild<QPushButton*>("Drop"), Qt::LeftButton);
  EXPECT_TRUE(readFile(decisionsFile).contains("\n2 drop ")) << readFile(decisionsFile).toStdString();
  view->close();
}

// An export of another tool dropped on box 1 becomes an answer file; dropped
// again onto the file it made, it asks first.
TEST_F(MainWindowTest, AnExportDroppedOnBoxOneIsImportedAndAClashAsks) {
  // An export with a KEY row and two students. Dropped on box 1, it becomes period4.ANS, which
  // starts with the same 999 prefix as the other answer files, and it is selected.
  writeFile(root + "/desk/period4.csv", "ID,Q1,Q2\r\nKEY,A,B\r\nAda,A,B\r\nBen,B,B\r\n");
  open();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(root + "/desk/period4.csv")});
  QWidget* target = child<QListWidget>("File1")->viewport();
  const auto dropIt = [&] {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  };
  dropIt();
  EXPECT_TRUE(readFile(root + "/ANSWERS/period4.ANS").startsWith("999"));
  auto* box1 = child<QListWidget>("File1");
  EXPECT_EQ(entries(box1), (QStringList{"206A.ANS", "206B.ANS", "period4.ANS"}));
  EXPECT_TRUE(box1->findItems("period4.ANS", Qt::MatchExactly).front()->isSelected());
  EXPECT_EQ(ui.messages.back().title, "Answers Imported");

  // The made file is changed by hand. A second drop of the same export then asks before replacing
  // it, and the scripted No leaves the edited text in place.
  writeFile(root + "/ANSWERS/period4.ANS", "edited");
  ui.answers = {Answer::No};
  dropIt();
  EXPECT_EQ(ui.messages.back().title, "Replace Answer File?");
  EXPECT_EQ(readFile(root + "/ANSWERS/period4.ANS"), "edited");
}

// Under Xvfb with VELTRANE_SCREENSHOT=file.png: the main window after a
// Process run, saved for review. Skipped otherwise.
TEST_F(MainWindowTest, ScreenshotAfterProcess) {
  // Runs only when VELTRANE_SCREENSHOT names a file to write.
  const QString target = qEnvironmentVariable("VELTRANE_SCREENSHOT");
  if (target.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT not set";
  open();
  // setCurrentRow both selects the row and makes it current, as a click would, so Process has a
  // file to work on.
  child<QListWidget>("File1")->setCurrentRow(0);  // a click: selected and current
  QTest::mouseClick(child<QPushButton>("Command1_0"), Qt::LeftButton);
  child<QListWidget>("File2")->setCurrentRow(1);
  QTest::qWait(200);
  QPixmap shot = window->screen()->grabWindow(window->winId());
  // On the offscreen platform the screen grab is of no use, so the window paints itself into the
  // picture instead.
  if (shot.isNull() || QGuiApplication::platformName() == "offscreen") shot = window->grab();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(target));
}

}  // namespace
}  // namespace veltrane::qt

// The QApplication must exist before any widget and before gtest runs. It takes Qt's own options
// out of argc and argv, and InitGoogleTest then takes gtest's.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
