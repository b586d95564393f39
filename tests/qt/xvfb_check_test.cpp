// What only a real X server with a window manager shows: run by
// scripts/xvfb_check.sh (VELTRANE_XVFB=1, the xcb platform, openbox), skipped
// otherwise. Screenshots go to VELTRANE_SHOTS when it is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QCryptographicHash>
#include <QDialog>
#include <QDirIterator>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <map>
#include <set>
#include <memory>

#include "app/desktop.h"
#include "app/paper_commands.h"
#include "app/shipped_options.h"
#include "app/site_file.h"
#include "qt/main_window.h"
#include "qt/qt_text.h"
#include "qt/qt_ui.h"
#include "qt/qt_windows.h"
#include "qt/report_viewer.h"
#include "qt/results_window.h"
#include "qt/scan_windows.h"
#include "qt/students_window.h"
#include "qt_test_support.h"
#include "recording_starter.h"

namespace veltrane::qt {
namespace {

// How long a check waits for the window manager to frame, place or resize a
// window: on a busy machine this has taken over 3 s. A wait ends as soon as
// its condition holds.
constexpr int kWindowManagerWait = 10000;  // ms

QByteArray bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

bool onXvfb() { return qEnvironmentVariable("VELTRANE_XVFB") == "1"; }

// What the X server shows in `rect` (global coordinates).
QImage screenArea(const QRect& rect) {
  return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

// Text painted on a light window: some dark pixels on a mostly light ground
// (an unmapped or unpainted area of the X screen is black or one flat colour).
bool showsText(const QImage& image) {
  int dark = 0, light = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int gray = qGray(image.pixel(x, y));
      dark += gray < 100 ? 1 : 0;
      light += gray > 180 ? 1 : 0;
    }
  return dark > 20 && light > image.width() * image.height() / 2;
}

// A passing window (the scan's progress) may be gone before the grab: then
// nothing is saved rather than a 1x1 picture.
void saveShot(const QPixmap& shot, const QString& name, bool passing = false) {
  if (passing && shot.width() <= 100) return;
  EXPECT_GT(shot.width(), 100) << name.toStdString() << ": the window was not on the screen";
  const QString folder = qEnvironmentVariable("VELTRANE_SHOTS");
  if (!folder.isEmpty()) {
    EXPECT_TRUE(shot.save(folder + "/" + name)) << name.toStdString();
  }
}

QPixmap windowShot(QWidget* window) {
  // The frame as the window manager drew it, title bar included, within the
  // screen: a grab reaching past the screen's edge fails (a 1x1 picture),
  // and a busy manager may place a window partly off it.
  QScreen* screen = QGuiApplication::primaryScreen();
  QPixmap shot;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const QRect frame = window->frameGeometry().intersected(screen->geometry());
    shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.width() > 1) break;
    QTest::qWait(100);
  }
  return shot;
}

// Answers every modal window until stopped: OK in the options window, the
// default button of a message box (its title recorded).
struct AutoAnswer {
  std::vector<std::string> titles;
  std::vector<QString> inputs;  // typed into input boxes, in order ("" once they run out)
  bool stopped = false;
  void start() {
    QTimer::singleShot(20, [this] {
      if (stopped) return;
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal->objectName() == "Ini1") {
          QTest::mouseClick(modal->findChild<QPushButton*>("Command1_0"), Qt::LeftButton);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          titles.push_back(fromQ(box->windowTitle()));
          box->defaultButton()->click();
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
          input->setTextValue(inputs.empty() ? QString() : inputs.front());
          if (!inputs.empty()) inputs.erase(inputs.begin());
          input->accept();
        }
      }
      start();
    });
  }
};

// A desktop program on one folder, as run_desktop.cpp puts it together.
struct Program {
  explicit Program(const QString& folder, const std::string& commandLine = "")
      : desktop(AppFolder(fromQ(folder)), ui, starter, windows), window(desktop) {
    ui.onRefreshResults = [this] {
      desktop.refreshResultsList();
      window.sync();
    };
    desktop.startUp(commandLine);
    window.sync();
    window.adjustSize();
    windows.parent = &window;
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
  }
  QtUi ui;
  RecordingStarter starter;
  QtWindows windows;
  Desktop desktop;
  MainWindow window;
};

std::map<QString, QByteArray> filesUnder(const QString& folder) {
  std::map<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[path] = QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
  }
  return files;
}

TEST(XvfbCheck, ThreeStartsWithADemonstrationReplaceNothingInVtnTemp) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  QTemporaryDir dir;
  ASSERT_TRUE(layNewProgramFolder(AppFolder(fromQ(dir.path()))));  // the demonstration and its files
  AutoAnswer answers;
  answers.start();
  for (int start = 1; start <= 3; ++start) {
    writeFile(dir.path() + "/RESULTS/OptDis.txt", "the teacher's report " + QByteArray::number(start));
    const auto before = filesUnder(dir.path() + "/VTNTEMP");
    { Program program(dir.path()); }
    const auto after = filesUnder(dir.path() + "/VTNTEMP");
    for (const auto& [path, hash] : before) {
      ASSERT_TRUE(after.count(path)) << "gone: " << path.toStdString();
      EXPECT_EQ(after.at(path), hash) << "replaced: " << path.toStdString();
    }
    EXPECT_GT(after.size(), before.size()) << "start " << start;
  }
  answers.stopped = true;
  int reports = 0;
  for (const auto& [path, hash] : filesUnder(dir.path() + "/VTNTEMP")) reports += path.endsWith("/RESULTS/OptDis.txt");
  EXPECT_EQ(reports, 3);
  EXPECT_EQ(std::count(answers.titles.begin(), answers.titles.end(), "Clearing Four Process Folders"), 3);
}

// The Analysis Monitor on screen while a slowed run works: what the X server
// shows in line 0's place has text, and it changes as the line changes.
class SlowUi : public QtUi {
public:
  void monitorSetLine(int line, const std::string& text) override {
    QtUi::monitorSetLine(line, text);
    if (line != 0) return;
    QThread::msleep(40);  // a slow machine
    auto* label = monitor().findChild<QLabel*>("Label1_0");
    const QRect rect(label->mapToGlobal(QPoint(0, 0)), label->size());
    const QImage seen = screenArea(rect);
    if (showsText(seen)) ++paintedGrabs;
    ++grabs;
    distinct.insert(QString::fromLatin1(QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(seen.constBits()), seen.sizeInBytes()), QCryptographicHash::Md5)
                                            .toHex()));
    if (grabs == 3) {
      const QRect client(monitor().mapToGlobal(QPoint(0, 0)), monitor().size());
      lastShot = QPixmap::fromImage(screenArea(client));
    }
  }
  int grabs = 0, paintedGrabs = 0;
  std::set<QString> distinct;
  QPixmap lastShot;
};

TEST(XvfbCheck, TheMonitorPaintsItsLinesDuringASlowRun) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  QTemporaryDir dir;
  writeFile(dir.path() + "/ANSWERS/206A.ANS", bytes(shippedFileText("206A.ANS")));
  QDir().mkpath(dir.path() + "/KEEP");
  SlowUi ui;
  RecordingStarter starter;
  QtWindows windows;
  Desktop desktop(AppFolder(fromQ(dir.path())), ui, starter, windows);
  desktop.startUp("");
  desktop.setAnswerSelected({true});
  desktop.process();
  EXPECT_TRUE(QFile::exists(dir.path() + "/RESULTS/OptRel.txt"));
  EXPECT_GE(ui.grabs, 6);
  EXPECT_EQ(ui.paintedGrabs, ui.grabs) << "every grab of line 0 shows text";
  EXPECT_GE(ui.distinct.size(), 3u) << "the line is repainted as it changes";
  saveShot(ui.lastShot, "monitor.png");
}

TEST(XvfbCheck, TheKeepDialogFitsA1024x768Screen) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  QtUi ui;
  const std::string prompt =
      "Please enter the folder name (8 characters maximum) in which to keep all the files showing in the answers, "
      "reference and results boxes.  A new folder will be appended to the path: "
      "/home/teacher/Documents/School/2026-2027/Chemistry/Period 4/Unit tests/KEEP/.  Files in an old folder will be "
      "overwritten by files of the same name. ";
  QRect frame;
  QString name;
  whenModalOpens([&](QWidget* modal) {
    name = modal->objectName() + "/" + modal->metaObject()->className();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
    // Until the window manager has framed and placed it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return modal->frameGeometry().width() > 200; }, kWindowManagerWait));
    QTest::qWait(200);
    frame = modal->frameGeometry();
    saveShot(windowShot(modal), "keep-dialog.png");
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  ui.input("Keep Answer and Result Files", prompt, "");
  EXPECT_GT(frame.width(), 200) << fromQ(name) << " " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  EXPECT_LE(frame.width(), 1024);
  EXPECT_LE(frame.height(), 768);
}

// Every window of the program, framed by the window manager, fits 1024x768.
TEST(XvfbCheck, EveryWindowFitsA1024x768Screen) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  QTemporaryDir dir;
  ASSERT_TRUE(layNewProgramFolder(AppFolder(fromQ(dir.path()))));
  Program program(dir.path(), "QWAbshl7");  // no options window, no demonstration at start-up
  const auto fits = [](QWidget* w, const char* what) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry().width() > 100; }, kWindowManagerWait)) << what;
    const QRect frame = w->frameGeometry();
    EXPECT_LE(frame.width(), 1024) << what;
    EXPECT_LE(frame.height(), 768) << what;
  };
  fits(&program.window, "main window");
  struct Step {
    const char* what;
    std::function<void()> open;
  };
  const Step steps[] = {
      {"help", [&] { QTest::keyClick(&program.window, Qt::Key_F1); }},
      {"options", [&] { QTest::keyClick(&program.window, Qt::Key_F5); }},
      {"Load Ans", [&] { program.desktop.options.demoMode = 0; program.window.findChild<QPushButton*>("Command1_2")->click(); }},
      {"Load Ref", [&] { program.window.findChild<QPushButton*>("Command1_1")->click(); }},
      {"word processor list", [&] {
         CustomSettings custom;
         custom.configuredWordProcessor = "/nowhere/writer";
         findWordProcessor(custom, program.ui, wordProcessorCandidates(), [](const std::string&) { return false; });
       }},
  };
  for (const Step& step : steps) {
    bool seen = false;
    whenModalOpens([&](QWidget* modal) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
      fits(modal, step.what);
      seen = true;
      QTest::keyClick(modal, Qt::Key_Escape);
      if (modal->isVisible()) static_cast<QDialog*>(modal)->reject();
    });
    step.open();
    EXPECT_TRUE(seen) << step.what;
  }
}

TEST(XvfbCheck, AFailedConversionIsShownAfterTheRestart) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  const QString converter = qEnvironmentVariable("VTN_CONVERT");
  ASSERT_FALSE(converter.isEmpty()) << "VTN_CONVERT names the converter";
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/KEEP");
  writeFile(dir.path() + "/PXOpt.INI", "[Demo1]\r\n Demo1=Two scanner files\r\n\r\n; end\r\n");
  writeFile(dir.path() + "/SCANNER/206A.TXT", bytes(shippedFileText("206A.TXT")));
  writeFile(dir.path() + "/SCANNER/206B.TXT", "KEY,999000111,A,B\r\nSTUDENT,1,A\r\n");
  EXPECT_EQ(QProcess::execute(converter, {"--folder", dir.path(), "--no-restart", "QWAbshl7"}), 1);

  QString boxText;
  whenModalOpens([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    QTest::qWait(200);
    boxText = box->text();
    saveShot(windowShot(box), "failed-conversion-message.png");
    box->defaultButton()->click();
  });
  Program program(dir.path(), "QWAbshl7");
  EXPECT_TRUE(boxText.contains("SCANNER/206B.TXT:2: ")) << boxText.toStdString();
  auto* area = program.window.findChild<QLabel*>("Picture1");
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->isVisible());
  EXPECT_TRUE(area->text().contains("The conversion failed.")) << area->text().toStdString();
  EXPECT_TRUE(area->text().contains("SCANNER/206A.TXT -> ANSWERS/206A.ANS"));
  EXPECT_TRUE(showsText(screenArea(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()))));
  saveShot(windowShot(&program.window), "failed-conversion.png");
}

// Maximised by the window manager, the window fills the screen and the three
// lists take the room; restored, it is back at its size.
TEST(XvfbCheck, TheMainWindowMaximisesAndTheListsGrow) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  QTemporaryDir dir;
  ASSERT_TRUE(layNewProgramFolder(AppFolder(fromQ(dir.path()))));
  writeFile(dir.path() + "/ANSWERS/206A.ANS", bytes(shippedFileText("206A.ANS")));
  writeFile(dir.path() + "/ANSWERS/206B.ANS", bytes(shippedFileText("206B.ANS")));
  writeFile(dir.path() + "/IAINDEX/206A.IAI", bytes(shippedFileText("206A.IAI")));
  Program program(dir.path(), "QWAbshl7");
  auto* box1 = program.window.findChild<QListWidget*>("File1");
  auto* box3 = program.window.findChild<QListWidget*>("File2");
  const QSize before = program.window.size();
  const QSize listBefore = box1->size();
  program.window.showMaximized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return program.window.width() > 1200; }, kWindowManagerWait)) << program.window.width();
  QTest::qWait(300);
  EXPECT_GT(box1->width(), listBefore.width() + 100);
  EXPECT_GT(box1->height(), listBefore.height() + 300);
  EXPECT_EQ(box3->size(), box1->size());
  EXPECT_TRUE(showsText(screenArea(QRect(box1->mapToGlobal(QPoint(0, 0)), box1->size()))));
  saveShot(windowShot(&program.window), "main-window-maximised.png");
  program.window.showNormal();
  EXPECT_TRUE(QTest::qWaitFor([&] { return program.window.size() == before; }, kWindowManagerWait))
      << program.window.width() << "x" << program.window.height();
}

// Questions stand whole in their text, with the question icon: Delete says
// where the file goes.
TEST(XvfbCheck, DeleteAsksInItsTextWithAQuestionIcon) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/KEEP");
  writeFile(dir.path() + "/RESULTS/OptRel.txt", "a report\r\n");
  Program program(dir.path());
  auto* box3 = program.window.findChild<QListWidget*>("File2");
  box3->setCurrentRow(0);
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  whenModalOpens([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->frameGeometry().width() > 200; }, kWindowManagerWait));
    QTest::qWait(200);
    text = box->text();
    icon = box->icon();
    saveShot(windowShot(box), "delete-question.png");
    box->button(QMessageBox::Cancel)->click();
  });
  program.window.findChild<QPushButton*>("Command1_3")->click();
  EXPECT_TRUE(text.startsWith("Delete OptRel.txt?  It goes to the trash")) << text.toStdString();
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_TRUE(QFile::exists(dir.path() + "/RESULTS/OptRel.txt"));
}

// The manual's pictures (README and docs/): the main window after a run, and the report in the
// built-in viewer.
TEST(XvfbCheck, Screenshots) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  QTemporaryDir dir;
  AutoAnswer answers;
  answers.start();
  Program program(dir.path());  // a new folder: the one-answer-file demonstration
  answers.stopped = true;
  auto* box1 = program.window.findChild<QListWidget*>("File1");
  box1->setCurrentRow(0);
  QTest::mouseClick(program.window.findChild<QPushButton*>("Command1_0"), Qt::LeftButton);
  QTest::qWait(300);
  ASSERT_TRUE(QFile::exists(dir.path() + "/RESULTS/OptRel.txt"));
  // The green area says where the report is and what comes next; box 3 has the focus (framed).
  auto* area = program.window.findChild<QLabel*>("Picture1");
  EXPECT_TRUE(area->isVisible());
  EXPECT_TRUE(area->text().startsWith("The report OptRel.txt is selected in box 3")) << area->text().toStdString();
  auto* box3 = program.window.findChild<QListWidget*>("File2");
  box3->setFocus();
  QTest::qWait(200);
  saveShot(windowShot(&program.window), "main-window.png");

  emit box3->itemDoubleClicked(box3->findItems("OptRel.txt", Qt::MatchExactly).front());
  ASSERT_TRUE(program.windows.lastViewer);
  QWidget* viewer = program.windows.lastViewer;
  EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer));
  QTest::qWait(300);
  EXPECT_LE(viewer->frameGeometry().width(), 1024);
  saveShot(windowShot(viewer), "report-viewer.png");
  viewer->close();

  // F3: the results view of the run, its charts painted on the X screen.
  QTest::keyClick(&program.window, Qt::Key_F3);
  ASSERT_TRUE(program.windows.results);
  QWidget* results = program.windows.results;
  EXPECT_TRUE(QTest::qWaitForWindowExposed(results));
  QTest::qWait(300);
  EXPECT_LE(results->frameGeometry().width(), 1024);
  EXPECT_LE(results->frameGeometry().height(), 768);
  for (const char* name : {"Chart_histogram", "Questions"}) {
    auto* part = results->findChild<QWidget*>(name);
    ASSERT_NE(part, nullptr) << name;
    EXPECT_TRUE(showsText(screenArea(QRect(part->mapToGlobal(QPoint(0, 0)), part->size())))) << name;
  }
  saveShot(windowShot(results), "results-view.png");
  // The Wright map, scrolled into view under the first two charts.
  auto* wright = results->findChild<QWidget*>("Chart_wright");
  ASSERT_NE(wright, nullptr);
  auto* charts = results->findChild<QScrollArea*>("Charts");
  ASSERT_NE(charts, nullptr);
  charts->ensureWidgetVisible(wright, 0, 0);
  QTest::qWait(200);
  EXPECT_TRUE(showsText(screenArea(QRect(wright->mapToGlobal(QPoint(0, 0)), wright->size()))));
  saveShot(windowShot(results), "results-wright-map.png");
  results->close();

  // Regrading in the view: on the first flagged question that some got wrong another letter is
  // accepted too, with a reason; the view shows what changed and the decision with its Undo.
  program.windows.desktop = &program.desktop;
  QTest::keyClick(&program.window, Qt::Key_F3);
  auto* view = qobject_cast<ResultsWindow*>(program.windows.results.data());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
  QTableWidget* questions = view->questions();
  int row = -1;
  for (int r = 0; r < questions->rowCount() && row < 0; ++r)
    if (!questions->item(r, 5)->text().isEmpty() && questions->item(r, 2)->text() != "1.00") row = r;
  ASSERT_GE(row, 0);
  questions->setCurrentCell(row, 0);
  answers.stopped = false;
  const QString other = questions->item(row, 1)->text() == "A" ? "B" : "A";
  answers.inputs = {other, "two answers are defensible"};
  answers.start();
  QTest::mouseClick(view->findChild<QPushButton*>("AcceptAlso"), Qt::LeftButton);
  answers.stopped = true;
  EXPECT_TRUE(view->change()->text().startsWith("Question ")) << fromQ(view->change()->text());
  EXPECT_EQ(view->decisions()->item(0, 3)->text(), "two answers are defensible");
  EXPECT_EQ(view->decisions()->item(0, 1)->text(), "accept also " + other);
  QTest::qWait(300);
  EXPECT_LE(view->frameGeometry().width(), 1024);
  EXPECT_LE(view->frameGeometry().height(), 768);
  for (const char* name : {"Questions", "Decisions", "Change"}) {
    auto* part = view->findChild<QWidget*>(name);
    ASSERT_NE(part, nullptr) << name;
    EXPECT_TRUE(showsText(screenArea(QRect(part->mapToGlobal(QPoint(0, 0)), part->size())))) << name;
  }
  saveShot(windowShot(view), "regrade-view.png");
  view->close();
}


// Scans of our own: a sheet printed by veltrane-paper, rasterised at 200 dpi
// by pdftoppm, its bubbles filled with a painter from the layout file.
struct Pencil {
  QString field, value;
  int grey = 45;      // 45 pencil black; lighter is fainter
  bool half = false;  // only the left half filled
};

QImage markedPage(const QImage& blank, const QJsonArray& bubbles, const std::vector<Pencil>& marks) {
  const double s = 200 / 25.4;
  QImage page = blank.convertToFormat(QImage::Format_RGB32);
  QPainter painter(&page);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const Pencil& m : marks)
    for (const auto& value : bubbles) {
      const QJsonObject b = value.toObject();
      if (b["field"].toString() != m.field || b["value"].toString() != m.value) continue;
      const double r = b["w_mm"].toDouble() / 2 * 0.92 * s;
      const QRectF box(b["x_mm"].toDouble() * s - r, b["y_mm"].toDouble() * s - r, 2 * r, 2 * r);
      painter.setBrush(QColor(m.grey, m.grey, m.grey));
      if (m.half) painter.drawPie(box, 90 * 16, 180 * 16);
      else painter.drawEllipse(box);
    }
  painter.end();
  return page.convertToFormat(QImage::Format_Grayscale8);
}

std::vector<Pencil> sheetMarks(const QString& id, const QString& answers) {
  std::vector<Pencil> marks;
  for (int i = 0; i < id.size(); ++i) marks.push_back({QStringLiteral("id%1").arg(i + 1), id.mid(i, 1)});
  for (int q = 0; q < answers.size(); ++q)
    if (answers[q] != ' ') marks.push_back({QStringLiteral("q%1").arg(q + 1), answers.mid(q, 1)});
  return marks;
}

// Load Ans > Scan Sheets on the X screen with the real veltrane-paper: the
// progress bar, the review window with the pictures of the two doubtful rows
// (a half fill, a faint mark) decided by keys, and the answer file written
// and selected in box 1. The sheet, a scan and both windows go to docs/.
TEST(XvfbCheck, ScanSheetsShowsProgressAndTheReviewWindow) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  const QString paper = QtPaperRunner::program();
  ASSERT_FALSE(paper.isEmpty()) << "veltrane-paper is not built";
  QTemporaryDir dir;
  ASSERT_TRUE(layNewProgramFolder(AppFolder(fromQ(dir.path()))));
  const QString in = dir.path() + "/in";
  QDir().mkpath(in);
  QProcess sheet;
  sheet.start(paper, {"sheet", "--folder", dir.path(), "--questions", "10", "--choices", "4", "--title",
                      "Unit 3 quiz", "--out", in + "/sheet.pdf", "--layout", in + "/layout.json"});
  ASSERT_TRUE(sheet.waitForFinished(30000) && sheet.exitCode() == 0) << sheet.readAllStandardError().toStdString();
  QProcess raster;
  raster.start("pdftoppm", {"-r", "200", "-gray", "-png", "-singlefile", in + "/sheet.pdf", in + "/blank"});
  ASSERT_TRUE(raster.waitForFinished(30000) && raster.exitCode() == 0) << raster.readAllStandardError().toStdString();
  const QImage blank(in + "/blank.png");
  ASSERT_FALSE(blank.isNull());
  const QJsonArray bubbles =
      QJsonDocument::fromJson(readFile(in + "/layout.json"))["pages"][0]["bubbles"].toArray();
  ASSERT_FALSE(bubbles.isEmpty());

  // The key, two clear sheets, and one with a half fill on q4 and a faint
  // mark on q7, which the teacher decides as B and D.
  QStringList scans;
  auto scan = [&](const QString& name, const std::vector<Pencil>& marks) {
    ASSERT_TRUE(markedPage(blank, bubbles, marks).save(in + "/" + name));
    scans << in + "/" + name;
  };
  scan("key.png", sheetMarks("999000111", "ABCDABCDAB"));
  scan("ann.png", sheetMarks("100000001", "ABCDABCDAA"));
  scan("bob.png", sheetMarks("100000002", "BBCDABCDAB"));
  std::vector<Pencil> doubtful = sheetMarks("100000003", "ABC  B DAB");
  doubtful.push_back({"q4", "B", 45, true});
  doubtful.push_back({"q7", "D", 205});
  scan("cyd.png", doubtful);
  saveShot(QPixmap::fromImage(QImage(in + "/cyd.png").scaledToWidth(850, Qt::SmoothTransformation)), "scan-page.png");
  const auto keepChooser = chooseScanFiles;
  chooseScanFiles = [&](QWidget*, const QString&) { return scans; };

  Program program(dir.path(), "QWAbshl7");  // no options window, no demonstration at start-up
  bool loadAnsShot = false, progressShot = false, reviewShot = false, stop = false;
  bool waiting = false;  // a wait below runs this poll again: it must not act twice
  std::vector<std::string> titles;
  std::vector<QString> reviewed;
  std::function<void()> poll = [&] {
    if (stop) return;
    QTimer::singleShot(20, poll);  // first: the action below may open a modal window of its own
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || waiting) return;
    auto settle = [&] {
      waiting = true;
      QTest::qWait(300);
      waiting = false;
    };
    if (modal->objectName() == "ANS1" && !loadAnsShot) {
      loadAnsShot = true;
      settle();
      saveShot(windowShot(modal), "load-ans.png");
      modal->findChild<QPushButton*>("Scan")->menu()->actions().at(0)->trigger();
    } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
      EXPECT_EQ(input->windowTitle(), "Scan Sheets");
      input->setTextValue("UNIT3");
      input->accept();
    } else if (auto* bar = qobject_cast<QProgressDialog*>(modal)) {
      if (!progressShot && bar->value() >= 1 && bar->isVisible()) {
        progressShot = true;
        saveShot(windowShot(bar), "scan-progress.png", true);
      }
    } else if (modal->objectName() == "Review") {
      const QString where = modal->findChild<QLabel*>("Where")->text();
      if (!reviewShot) {
        reviewShot = true;
        settle();
        EXPECT_FALSE(modal->findChild<QLabel*>("Picture")->pixmap().isNull()) << where.toStdString();
        EXPECT_LE(modal->frameGeometry().width(), 1024);
        saveShot(windowShot(modal), "review-window.png");
      }
      reviewed.push_back(where);
      QTest::keyClick(modal, where.endsWith("question 4") ? Qt::Key_B : where.endsWith("question 7") ? Qt::Key_D : Qt::Key_Space);
      // Enter goes on; the last decision is finished with Ctrl+Enter (Done).
      const bool allDecided = modal->findChild<QPushButton*>("Done")->isEnabled();
      QTest::keyClick(modal, Qt::Key_Return, allDecided ? Qt::ControlModifier : Qt::NoModifier);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      titles.push_back(fromQ(box->windowTitle()));
      box->defaultButton()->click();
    } else if (modal->objectName() != "ANS1") {
      titles.push_back("unexpected " + fromQ(modal->objectName()));
      static_cast<QDialog*>(modal)->reject();
    }
  };
  QTimer::singleShot(0, poll);
  program.desktop.options.demoMode = 0;  // Load Ans opens its window, not the converter
  QTest::mouseClick(program.window.findChild<QPushButton*>("Command1_2"), Qt::LeftButton);
  stop = true;
  // The poll's timer still pending fires now, while `stop` lives, and ends
  // the chain; left for the next test, it ran on this test's dead stack.
  QTest::qWait(60);
  chooseScanFiles = keepChooser;

  EXPECT_TRUE(loadAnsShot && reviewShot);
  EXPECT_EQ(reviewed, (std::vector<QString>{"Reading 1 of 2: cyd.png, page 1, ID 100000003, question 4",
                                            "Reading 2 of 2: cyd.png, page 1, ID 100000003, question 7"}));
  EXPECT_EQ(titles, std::vector<std::string>{"Sheets Scanned"});
  EXPECT_EQ(readFile(dir.path() + "/ANSWERS/UNIT3.ANS"),
            "999000111 ABCDABCDAB\r\n999000222 AAAAAAAAAA\r\n100000001 ABCDABCDAA\r\n100000002 BBCDABCDAB\r\n"
            "100000003 ABCB BDDAB\r\n");
  const auto selected = program.window.findChild<QListWidget*>("File1")->selectedItems();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front()->text(), "UNIT3.ANS");
  const QStringList sessions = QDir(dir.path() + "/SCANS").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(sessions.size(), 1);
  const QString kept = dir.path() + "/SCANS/" + sessions.front();
  EXPECT_TRUE(QFile::exists(kept + "/cyd.png"));
  EXPECT_NE(readFile(kept + "/review.csv").indexOf(",B\r\n"), -1) << readFile(kept + "/review.csv").toStdString();
  EXPECT_EQ(QDir(kept + "/rows").entryList(QDir::Files).size(), 2) << "the pictures of the two reviewed rows";
}

// A PDF page as the printer gets it: pdftoppm at `dpi`, then scaled to
// `width` for the manual.
QImage pdfPage(const QString& pdf, int page, int dpi) {
  QProcess raster;
  const QString stem = pdf + QStringLiteral("-p%1").arg(page);
  raster.start("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                            "-png", "-singlefile", pdf, stem});
  EXPECT_TRUE(raster.waitForFinished(30000) && raster.exitCode() == 0) << raster.readAllStandardError().toStdString();
  return QImage(stem + ".png");
}

// The teacher's first day, window by window: the sheet printed from Print
// Sheets (spread questions, the students' instruction), a scan whose ID is
// unreadable shown in the review window with the top of the page and the
// whole page, the chosen answer in words, the scan's name offered from the
// sheet's code, the message when no viewer opens a PDF, the roster typed
// with Enter and pasted, the topics of every question, slips four to a
// sheet, one green box after a scan, and the options' descriptions.
TEST(XvfbCheck, TheTeachersFirstDay) {
  if (!onXvfb()) GTEST_SKIP() << "VELTRANE_XVFB not set";
  const QString paper = QtPaperRunner::program();
  ASSERT_FALSE(paper.isEmpty()) << "veltrane-paper is not built";
  QTemporaryDir dir;
  ASSERT_TRUE(layNewProgramFolder(AppFolder(fromQ(dir.path()))));
  const QString in = dir.path() + "/in";
  QDir().mkpath(in);

  // Print Sheets' window, then the sheet it writes.
  whenModalOpens([&](QWidget* modal) {
    QTest::qWait(300);
    EXPECT_LE(modal->frameGeometry().width(), 1024);
    saveShot(windowShot(modal), "print-sheets.png");
    static_cast<QDialog*>(modal)->reject();
  });
  EXPECT_FALSE(askSheetRequest(nullptr));
  QProcess sheet;
  sheet.start(paper, {"sheet", "--folder", dir.path(), "--questions", "20", "--choices", "4", "--title",
                      "Science Quiz 3", "--out", in + "/sheet.pdf", "--layout", in + "/layout.json"});
  ASSERT_TRUE(sheet.waitForFinished(30000) && sheet.exitCode() == 0) << sheet.readAllStandardError().toStdString();
  const QImage printed = pdfPage(in + "/sheet.pdf", 1, 75);
  saveShot(QPixmap::fromImage(printed), "sheet-spread.png");
  QProcess raster;
  raster.start("pdftoppm", {"-r", "200", "-gray", "-png", "-singlefile", in + "/sheet.pdf", in + "/blank"});
  ASSERT_TRUE(raster.waitForFinished(30000) && raster.exitCode() == 0);
  const QJsonArray bubbles = QJsonDocument::fromJson(readFile(in + "/layout.json"))["pages"][0]["bubbles"].toArray();

  // A sheet with a half-filled ID digit and a faint mark on question 3.
  std::vector<Pencil> marks = sheetMarks("1000 0042", "ABC DABCDABCDABCDABCD");
  marks.push_back({"id5", "7", 45, true});
  marks.push_back({"q4", "C", 205});
  ASSERT_TRUE(markedPage(QImage(in + "/blank.png"), bubbles, marks).save(in + "/dee.png"));
  QProcess scan;
  scan.setWorkingDirectory(in);
  scan.start(paper, {"scan", "--folder", dir.path(), "--name", "SQ3", "--review", "review.csv", "--row-images", "rows",
                     "dee.png"});
  ASSERT_TRUE(scan.waitForFinished(60000));
  EXPECT_EQ(scan.exitCode(), 1) << scan.readAllStandardError().toStdString();
  std::string problem;
  auto list = ReviewList::read(fromQ(in + "/review.csv"), problem);
  ASSERT_TRUE(list) << problem;
  ASSERT_EQ(list->items().size(), 2u);
  {
    ReviewSession session(list->items());
    ReviewWindow review(session);
    review.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&review));
    // The question first: C chosen, highlighted and said in words.
    if (session.item().isId()) QTest::keyClick(&review, Qt::Key_Return);
    ASSERT_FALSE(session.item().isId());
    QTest::keyClick(&review, Qt::Key_C);
    QTest::qWait(300);
    EXPECT_EQ(review.findChild<QLabel*>("Answer")->text(), "Chosen: answer C");
    EXPECT_LE(review.frameGeometry().height(), 768);
    saveShot(windowShot(&review), "review-chosen.png");
    QTest::keyClick(&review, Qt::Key_Return);
    ASSERT_TRUE(session.item().isId());
    ASSERT_FALSE(session.item().pagePicture.empty());
    QTest::qWait(300);
    EXPECT_LE(review.frameGeometry().height(), 768);
    EXPECT_LE(review.frameGeometry().width(), 1024);
    saveShot(windowShot(&review), "review-id.png");
    bool pageShot = false;
    whenModalOpens([&](QWidget* page) {
      QTest::qWait(400);
      EXPECT_LE(page->frameGeometry().height(), 1024);
      // Fitted to the window as the manager sized it, not to a window not yet shown.
      EXPECT_GT(page->findChild<QLabel*>("Page")->pixmap().height(), page->height() / 2);
      saveShot(windowShot(page), "review-whole-page.png");
      QTest::mouseClick(page->findChildren<QPushButton*>().at(1), Qt::LeftButton);  // Zoom In
      QTest::qWait(300);
      saveShot(windowShot(page), "review-whole-page-zoomed.png");
      pageShot = true;
      static_cast<QDialog*>(page)->accept();
    });
    QTest::mouseClick(review.findChild<QPushButton*>("WholePage"), Qt::LeftButton);
    EXPECT_TRUE(pageShot);
  }

  // Scan Sheets offers the sheet's title from its code as the name.
  Program program(dir.path(), "QWAbshl7");
  {
    QtPaperRunner runner(&program.window);
    struct NoReview : ScanWindows {
      bool review(ReviewSession&) override { return false; }
    } windows;
    QString offered;
    std::function<void()> poll = [&] {
      auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!input) {
        QTimer::singleShot(20, poll);
        return;
      }
      QTest::qWait(300);
      offered = input->textValue();
      saveShot(windowShot(input), "scan-name.png");
      input->reject();
    };
    QTimer::singleShot(20, poll);
    scanSheets(AppFolder(fromQ(dir.path())), program.ui, runner, windows, {fromQ(in + "/dee.png")}, "S");
    EXPECT_EQ(offered, "Science_Quiz_3");
  }

  // No viewer for a PDF: where it is, and its folder offered.
  {
    SpawnStarter starter;
    bool asked = false;
    whenModalOpens([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      QTest::qWait(300);
      EXPECT_TRUE(box->text().contains("The file is in " + in)) << box->text().toStdString();
      saveShot(windowShot(box), "pdf-not-opened.png");
      asked = true;
      box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(openWritten(program.ui, starter, "Print Sheets", fromQ(in + "/sheet.pdf"), "/bin/false"));
    EXPECT_TRUE(asked);
  }

  // After a scan, one green box: what to do now.
  writeFile(dir.path() + "/ANSWERS/Science_Quiz_3.ANS",
            "999000111 ABCDABCDABCDABCDABCD\r\n100000001 ABCDABCDABCDABCDABCD\r\n100000002 ABCDABCDABCDABCDABCA\r\n"
            "100000003 ABCAABCDABCDABCBABCD\r\n100000004 BBCDABCDAACDABCDABCD\r\n"
            "100000005 ABCDDBCDABCDABCDCBCD\r\n100000006 CBCDABCDABCDDBCDABCD\r\n");
  program.desktop.selectImported({"Science_Quiz_3.ANS"});
  program.window.sync();
  QTest::qWait(300);
  EXPECT_FALSE(program.window.findChild<QLabel*>("Label7")->isVisible());
  saveShot(windowShot(&program.window), "main-window-after-scan.png");

  // The options window: descriptions wrap at words.
  bool optionsShot = false;
  whenModalOpens([&](QWidget* modal) {
    QTest::qWait(300);
    EXPECT_LE(modal->frameGeometry().height(), 768);
    saveShot(windowShot(modal), "options-window.png");
    optionsShot = true;
    QTest::mouseClick(modal->findChild<QPushButton*>("Command1_2"), Qt::LeftButton);
  });
  QTest::keyClick(&program.window, Qt::Key_F5);
  EXPECT_TRUE(optionsShot);

  // Process, then the Students window: names typed with Enter, rows pasted,
  // the topics of every question, and slips four to a sheet.
  QTest::mouseClick(program.window.findChild<QPushButton*>("Command1_0"), Qt::LeftButton);
  QTest::qWait(300);
  ASSERT_TRUE(program.desktop.lastResults.has_value());
  StudentsWindow* students = program.window.openStudents();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(students));
  students->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(students));
  QTableWidget* roster = students->roster();
  ASSERT_GT(roster->rowCount(), 2);
  roster->setCurrentCell(0, 1);
  for (const char* name : {"Ann Lee", "Bo Kim"}) {
    QTest::keyClick(roster, name[0]);
    QTest::keyClicks(QApplication::focusWidget(), name + 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  roster->setCurrentCell(2, 1);
  students->pasteIntoRoster("Cy Diaz\tcy@school.test\t9A\nDee Eng\tdee@school.test\t9B\n");
  QTest::qWait(300);
  EXPECT_LE(students->frameGeometry().height(), 768);
  saveShot(windowShot(students), "students-roster-typed.png");
  auto* tabs = students->findChild<QTabWidget*>("StudentsTabs");
  tabs->setCurrentIndex(1);
  students->pasteIntoTopics("Cells\nCells\nCells\nEnergy\nEnergy\n");
  QTest::qWait(300);
  EXPECT_EQ(QApplication::focusWidget(), students->topics());
  saveShot(windowShot(students), "students-topics-all.png");
  students->findChild<QComboBox*>("SlipsPerPage")->setCurrentIndex(2);
  QTest::mouseClick(students->printSlips(), Qt::LeftButton);
  const QString slips = dir.path() + "/RESULTS/Science_Quiz_3-slips.pdf";
  ASSERT_TRUE(QFile::exists(slips)) << students->status()->text().toStdString();
  saveShot(QPixmap::fromImage(pdfPage(slips, 1, 75)), "slips-four.png");
  students->close();
}

}  // namespace
}  // namespace veltrane::qt
