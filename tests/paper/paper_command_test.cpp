// `veltrane sheet` and `veltrane scan` as a teacher runs them: through the
// `veltrane` command, which starts veltrane-paper.
#include <gtest/gtest.h>

#include <fstream>

#include "command_runner.h"
#include "paper/mark_reader.h"
#include "sheet_fixture.h"
#include "temp_folder.h"

namespace veltrane::paper {
namespace {

using veltrane::testing::runCommand;
using veltrane::testing::TempFolder;
using namespace veltrane::paper::testing;

const std::string kVeltrane = VELTRANE_BINARY;

// The command line loads no image, PDF or GUI library: those are for
// veltrane-paper and veltrane-desktop alone.
TEST(PaperCommand, VeltraneLinksNoPaperOrGuiLibrary) {
  TempFolder dir;
  const auto r = runCommand("readelf -d '" + kVeltrane + "' | grep NEEDED", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  for (const char* library : {"Qt6", "opencv", "ZXing", "libGL"}) EXPECT_EQ(r.out.find(library), std::string::npos) << library;
}

#ifdef VELTRANE_PAPER_PDF

struct Student {
  std::string id;
  std::string answers;  // one per question; ' ' blank
  std::vector<MarkSpec> extra;
};

cv::Mat sheetImage(const SheetLayout& layout, const Student& s) {
  cv::Mat img = renderPage(layout, 0, 200, "Quiz");
  std::vector<MarkSpec> marks = s.extra;
  for (std::size_t i = 0; i < s.id.size(); ++i) marks.push_back({"id" + std::to_string(i + 1), std::string(1, s.id[i])});
  for (std::size_t q = 0; q < s.answers.size(); ++q)
    if (s.answers[q] != ' ') marks.push_back({"q" + std::to_string(q + 1), std::string(1, s.answers[q])});
  drawMarks(img, layout.pages[0], 200, marks);
  return img;
}

SheetDesign quizSpec() {
  SheetDesign design;
  design.questions = 6;
  design.choices = 4;
  return design;
}

// A key sheet (the ID that asks for coefficient alpha) and two students, as
// one PNG and one two-page TIFF; a student with two marks gets Z, a blank
// stays blank.
TEST(PaperCommand, ScanWritesTheAnswerFileInReadingOrder) {
  TempFolder dir;
  const SheetLayout layout = buildLayout(quizSpec());
  cv::imwrite((dir.path() / "key.png").string(), sheetImage(layout, {"999001111", "ABCDAB", {}}));
  const std::vector<cv::Mat> pages = {sheetImage(layout, {"123456789", "ABCD D", {{"q3", "A"}}}),
                                      sheetImage(layout, {"5", "BBBBBB", {}})};
  ASSERT_TRUE(cv::imwritemulti((dir.path() / "class.tif").string(), pages));
  const auto r = runCommand("cd '" + dir.path().string() + "' && '" + kVeltrane +
                                "' scan --name QUIZ --readings read.csv --review review.csv key.png class.tif",
                            dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.readText("review.csv"), "file,page,id,question,reason,darkness,answer\r\n");  // nothing to review
  EXPECT_EQ(r.out, (dir.path() / "ANSWERS" / "QUIZ.ANS").string() + "\n");
  EXPECT_EQ(dir.readText("ANSWERS/QUIZ.ANS"),
            "999001111 ABCDAB\r\n999000222 AAAAAA\r\n123456789 ABZD D\r\n5         BBBBBB\r\n");
  EXPECT_EQ(dir.readText("read.csv"),
            "file,page,id,q1,q2,q3,q4,q5,q6\r\nkey.png,1,999001111,A,B,C,D,A,B\r\nclass.tif,1,123456789,A,B,Z,D,,D\r\n"
            "class.tif,2,5,B,B,B,B,B,B\r\n");

  // Without the key sheet there is no key: nothing written. A blank page is
  // named and skipped, not taken for a sheet.
  cv::imwrite((dir.path() / "blank.png").string(), cv::Mat(2339, 1654, CV_8UC1, cv::Scalar(255)));
  const auto noKey = runCommand("cd '" + dir.path().string() + "' && '" + kVeltrane + "' scan --name NOKEY blank.png class.tif", dir);
  EXPECT_EQ(noKey.status, 1);
  EXPECT_NE(noKey.err.find("veltrane: blank.png, page 1: skipped, no sheet: no sheet code found"), std::string::npos) << noKey.err;
  EXPECT_NE(noKey.err.find("veltrane: no key: mark a key sheet with the ID 999000111 or give --key FILE\n"), std::string::npos);
  EXPECT_FALSE(dir.exists("ANSWERS/NOKEY.ANS"));
  // --key gives it; an answer file of that name is never replaced.
  dir.writeText("key.txt", "DDDDDD\n");
  const std::string withKey = "cd '" + dir.path().string() + "' && '" + kVeltrane + "' scan --name NOKEY --key key.txt class.tif";
  ASSERT_EQ(runCommand(withKey, dir).status, 0);
  EXPECT_EQ(dir.readText("ANSWERS/NOKEY.ANS").substr(0, 18), "999000111 DDDDDD\r\n");
  const auto again = runCommand(withKey, dir);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("ANSWERS/NOKEY.ANS exists and is kept"), std::string::npos) << again.err;
}

// A half-filled bubble is not guessed: nothing is written until the teacher
// has decided it in the review list, and then that decision is written.
TEST(PaperCommand, ReviewListIsWrittenThenAppliedOnTheNextRun) {
  TempFolder dir;
  const SheetLayout layout = buildLayout(quizSpec());
  const std::vector<cv::Mat> pages = {sheetImage(layout, {"999000111", "ABCDAB", {}}),
                                      sheetImage(layout, {"42", "AB DAB", {{"q3", "C", Pen::Half}}})};
  ASSERT_TRUE(cv::imwritemulti((dir.path() / "scan.tif").string(), pages));
  const std::string scan = "cd '" + dir.path().string() + "' && '" + kVeltrane + "' scan --review review.csv scan.tif";
  const auto first = runCommand(scan, dir);
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.err.find("veltrane: scan.tif, page 2, q3: faint or partial mark on C\n"), std::string::npos) << first.err;
  EXPECT_FALSE(dir.exists("ANSWERS"));
  std::string review = dir.readText("review.csv");
  ASSERT_EQ(review.substr(0, review.find('\r')), "file,page,id,question,reason,darkness,answer");
  // The row shows every bubble's darkness (kept for doubtful questions only).
  EXPECT_NE(review.find("\r\nscan.tif,2,42,q3,faint or partial mark on C,A=0.00 B=0.00 C=0."), std::string::npos) << review;
  EXPECT_NE(review.find(" D=0.00,"), std::string::npos) << review;
  ASSERT_EQ(review.substr(review.size() - 3), ",\r\n") << review;  // the answer column is empty
  review.insert(review.size() - 2, "c");
  dir.writeText("review.csv", review);
  const auto second = runCommand(scan, dir);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(dir.readText("ANSWERS/scan.ANS"), "999000111 ABCDAB\r\n999000222 AAAAAA\r\n42        ABCDAB\r\n");
}

// What the window runs: progress lines before the answer file, and the
// picture of each reviewed row beside the review list (the ID pictures no
// row asks for are removed); the pictures are read again on the next run.
TEST(PaperCommand, ProgressLinesAndRowPicturesForTheWindow) {
  TempFolder dir;
  const SheetLayout layout = buildLayout(quizSpec());
  ASSERT_TRUE(cv::imwrite((dir.path() / "key.png").string(), sheetImage(layout, {"999000111", "ABCDAB", {}})));
  const std::vector<cv::Mat> pages = {sheetImage(layout, {"42", "AB DAB", {{"q3", "C", Pen::Half}}}),
                                      sheetImage(layout, {"43", "ABCDAB", {}})};
  ASSERT_TRUE(cv::imwritemulti((dir.path() / "class.tif").string(), pages));
  const std::string scan = "cd '" + dir.path().string() + "' && '" + kVeltrane +
                           "' scan --progress --row-images session/rows --review session/review.csv key.png class.tif";
  const auto first = runCommand(scan, dir);
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_EQ(first.out, "pages 3\npage 1\npage 2\npage 3\n");
  std::string review = dir.readText("session/review.csv");
  EXPECT_EQ(review.substr(0, review.find('\r')), "file,page,id,question,reason,darkness,image,answer");
  EXPECT_NE(review.find(",rows/2-p1-q3.png,\r\n"), std::string::npos) << review;
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "session/rows"))
    kept.push_back(e.path().filename().string());
  EXPECT_EQ(kept, std::vector<std::string>{"2-p1-q3.png"});
  const cv::Mat picture = cv::imread((dir.path() / "session/rows/2-p1-q3.png").string(), cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(picture.empty());
  // 8 pixels per mm: 9 mm for the number, four bubbles 6.5 mm apart and
  // 4.6 mm wide, 2.5 mm of paper: 35.6 x 9.6 mm.
  EXPECT_EQ(picture.size(), cv::Size(285, 77));

  review.insert(review.size() - 2, "C");
  dir.writeText("session/review.csv", review);
  const auto second = runCommand(scan, dir);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "pages 3\npage 1\npage 2\npage 3\n" + (dir.path() / "ANSWERS" / "key.ANS").string() + "\n");
  EXPECT_EQ(dir.readText("ANSWERS/key.ANS"), "999000111 ABCDAB\r\n999000222 AAAAAA\r\n42        ABCDAB\r\n43        ABCDAB\r\n");
}

// A page that cannot be aligned (two corners cut off) stops nothing: the
// other pages are read, and it is one row of the review list with a picture
// of the whole page; --force leaves it out and names it; typed in the list,
// it is scored. --force with nothing to write fails and says why.
TEST(PaperCommand, APageThatCannotBeAlignedStopsNothing) {
  TempFolder dir;
  const SheetLayout layout = buildLayout(quizSpec());
  cv::Mat torn = sheetImage(layout, {"77", "ABCDAB", {}});
  const int side = torn.cols * 22 / 210;
  torn(cv::Rect(torn.cols - side, 0, side, side)).setTo(255);
  torn(cv::Rect(0, torn.rows - side, side, side)).setTo(255);
  ASSERT_TRUE(cv::imwrite((dir.path() / "torn.png").string(), torn));
  const std::vector<cv::Mat> pages = {sheetImage(layout, {"999000111", "ABCDAB", {}}), torn,
                                      sheetImage(layout, {"43", "ABCDAA", {}})};
  ASSERT_TRUE(cv::imwritemulti((dir.path() / "class.tif").string(), pages));
  const std::string scan = "cd '" + dir.path().string() + "' && '" + kVeltrane + "' scan --row-images rows --review review.csv ";

  const auto first = runCommand(scan + "class.tif", dir);
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.err.find("veltrane: class.tif, page 2, page1: page 2 of class.tif could not be read: rescan it or type its "
                           "answers (2 corner markers are missing or damaged (top-right, bottom-left))\n"),
            std::string::npos)
      << first.err;
  std::string review = dir.readText("review.csv");
  EXPECT_NE(review.find(",rows/1-p2-page1.png,\r\n"), std::string::npos) << review;
  const cv::Mat picture = cv::imread((dir.path() / "rows/1-p2-page1.png").string(), cv::IMREAD_GRAYSCALE);
  EXPECT_EQ(picture.rows, 1200);  // the whole page, about 100 dpi

  const auto forced = runCommand(scan + "--name FORCED --force class.tif", dir);
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("veltrane: class.tif, page 2: left out, a page of it could not be read (--force)\n"), std::string::npos)
      << forced.err;
  EXPECT_EQ(dir.readText("ANSWERS/FORCED.ANS"), "999000111 ABCDAB\r\n999000222 AAAAAA\r\n43        ABCDAA\r\n");

  review.insert(review.size() - 2, "77 ABCDAB");
  dir.writeText("review.csv", review);
  const auto typed = runCommand(scan + "class.tif", dir);
  ASSERT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(dir.readText("ANSWERS/class.ANS"),
            "999000111 ABCDAB\r\n999000222 AAAAAA\r\n77        ABCDAB\r\n43        ABCDAA\r\n");

  dir.writeText("key.txt", "ABCDAB\n");
  const auto nothing = runCommand("cd '" + dir.path().string() + "' && '" + kVeltrane + "' scan --force --key key.txt torn.png", dir);
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("veltrane: nothing was written: no sheet could be scored without review"), std::string::npos)
      << nothing.err;
  EXPECT_FALSE(dir.exists("ANSWERS/torn.ANS"));
}

// Bad scans are refused with the file (and page) named, and nothing is written.
TEST(PaperCommand, BadScansAreRefusedAndNothingIsWritten) {
  TempFolder dir;
  const SheetLayout layout = buildLayout(quizSpec());
  cv::imwrite((dir.path() / "good.png").string(), sheetImage(layout, {"999000111", "ABCDAB", {}}));
  std::vector<std::uint8_t> png;
  cv::imencode(".png", sheetImage(layout, {"1", "AAAAAA", {}}), png);
  dir.writeText("empty.png", "");
  dir.writeText("cut.png", std::string(png.begin(), png.begin() + static_cast<long>(png.size() / 3)));
  // A PNG header that announces 20,000 x 20,000 pixels.
  std::string huge(png.begin(), png.begin() + 33);
  huge[16] = 0, huge[17] = 0, huge[18] = 0x4E, huge[19] = 0x20;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x4E, huge[23] = 0x20;
  dir.writeText("huge.png", huge);
  dir.writeText("notes.txt", "not an image\n");
  dir.writeText("cut.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj << /Type /Pa");
  SheetDesign other = quizSpec();
  other.questions = 7;
  cv::imwrite((dir.path() / "other.png").string(), renderPage(buildLayout(other), 0, 150));
  struct Row {
    const char* file;
    const char* message;
  };
  const Row rows[] = {
      {"empty.png", "veltrane: empty.png: the file is empty\n"},
      {"cut.png", "veltrane: cut.png: the image is damaged or truncated\n"},
      {"huge.png", "veltrane: huge.png: a page of 20000 x 20000 pixels is larger than the 100 megapixels read\n"},
      {"notes.txt", "veltrane: notes.txt: expected a PDF, PNG, JPEG, TIFF, WebP or HEIC scan\n"},
      {"cut.pdf", "veltrane: cut.pdf: the PDF is damaged or truncated\n"},
      {"other.png",
       "veltrane: other.png, page 1: a sheet of another layout (Q7 C4 D9 V- A4) than the first sheet read (Q6 C4 D9 V- A4)\n"},
  };
  for (const Row& row : rows) {
    const auto r = runCommand("cd '" + dir.path().string() + "' && '" + kVeltrane + "' scan good.png " + row.file, dir);
    EXPECT_EQ(r.status, 1) << row.file;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << row.file << ": " << r.err;
    EXPECT_FALSE(dir.exists("ANSWERS")) << row.file;
  }
  const auto usage = runCommand("'" + kVeltrane + "' scan", dir);
  EXPECT_EQ(usage.status, 2);
}

// The printed PDF reads back through the PDF path of scan, and --layout
// gives every bubble.
TEST(PaperCommand, SheetPdfReadsBackAndLayoutListsEveryBubble) {
  TempFolder dir;
  const auto r = runCommand("cd '" + dir.path().string() + "' && '" + kVeltrane +
                                "' sheet --questions 120 --choices 4 --versions AB --title Finals --layout sheet.json",
                            dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("RESULTS/sheet.pdf"));
  const std::string json = dir.readText("sheet.json");
  EXPECT_NE(json.find("\"field\": \"q120\""), std::string::npos);
  EXPECT_NE(json.find("\"field\": \"version\""), std::string::npos);
  EXPECT_NE(json.find("\"number\": 2"), std::string::npos);  // 120 questions take two pages
  const auto scan = runCommand("cd '" + dir.path().string() + "' && '" + kVeltrane + "' scan RESULTS/sheet.pdf", dir);
  EXPECT_EQ(scan.status, 1);
  EXPECT_NE(scan.err.find("veltrane: RESULTS/sheet.pdf, page 1: no ID marked\n"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("veltrane: RESULTS/sheet.pdf, page 1, version: no version marked\n"), std::string::npos);
  // A sheet of another layout on page 2 of 4 stops the run there: the page
  // rendered ahead is dropped and the renderer ends (no hang).
  ASSERT_EQ(runCommand("cd '" + dir.path().string() + "' && '" + kVeltrane + "' sheet --questions 10 --out small.pdf && " +
                           "pdfunite small.pdf RESULTS/sheet.pdf small.pdf mixed.pdf",
                       dir)
                .status,
            0);
  const auto mixed = runCommand("cd '" + dir.path().string() + "' && '" + kVeltrane + "' scan mixed.pdf", dir);
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.err.find("veltrane: mixed.pdf, page 2: a sheet of another layout (Q120 C4 D9 VAB A4 F2) than the first sheet "
                           "read (Q10 C5 D9 V- A4 F2)\n"),
            std::string::npos)
      << mixed.err;
  const auto bad = runCommand("'" + kVeltrane + "' sheet --questions 201", dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("expected 1 to 200 questions, got 201"), std::string::npos);
}

#endif

}  // namespace
}  // namespace veltrane::paper
