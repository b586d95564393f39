// Forms described by a template.json: the parser against our own small
// template, the reader against pages rendered from it (markers, bubbles,
// pencil marks, a copier's damage), and `veltrane scan --template`.
#include <gtest/gtest.h>

#include <map>

#include "paper/page_images.h"
#include "paper/template_sheet.h"
#include "sheet_fixture.h"

#ifdef VELTRANE_PAPER_PDF
#include "command_runner.h"
#include "temp_folder.h"
#endif

namespace veltrane::paper {
namespace {

using namespace veltrane::paper::testing;

// 800 x 1000 template pixels between the marker centres; a roll number of
// nine digit columns, eight questions of four choices, two questions whose
// three bubbles are named 1-3 (read as A-C) and, left out of the questions,
// a two-digit number joined by a custom label.
const char* const kTemplate = R"({
  "pageDimensions": [800, 1000],
  "bubbleDimensions": [30, 30],
  "preProcessors": [
    {"name": "GaussianBlur", "options": {"kSize": [3, 3], "sigmaX": 0}},
    {"name": "CropOnMarkers", "options": {"relativePath": "marker.png", "sheetToMarkerWidthRatio": 16,
                                          "marker_rescale_range": [80, 120], "marker_rescale_steps": 9}}
  ],
  "customLabels": {"Roll": ["roll1..9"], "q20": ["n1", "n2"]},
  "fieldBlocks": {
    "Roll": {"fieldType": "QTYPE_INT", "origin": [60, 80], "bubblesGap": 40, "labelsGap": 45, "fieldLabels": ["roll1..9"]},
    "Mcq": {"fieldType": "QTYPE_MCQ4", "origin": [520, 80], "bubblesGap": 50, "labelsGap": 55, "fieldLabels": ["q3..10"]},
    "Three": {"bubbleValues": ["1", "2", "3"], "direction": "horizontal", "origin": [520, 620], "bubblesGap": 50,
              "labelsGap": 55, "fieldLabels": ["q1", "q2"]},
    "Number": {"fieldType": "QTYPE_INT", "origin": [60, 560], "bubblesGap": 40, "labelsGap": 45, "fieldLabels": ["n1", "n2"]}
  },
  "outputColumns": ["Roll"],
  "emptyValue": ""
})";

constexpr double kMargin = 80;  // template pixels of paper around the marker centres
constexpr double kMarker = 40;  // the black square; its image has 10 pixels of paper around it

cv::Mat markerImage() {
  cv::Mat m(60, 60, CV_8UC1, cv::Scalar(255));
  cv::rectangle(m, cv::Rect(10, 10, 40, 40), cv::Scalar(0), cv::FILLED);
  return m;
}

// The form printed and marked: `marks` maps a template label to the value
// filled; `scale` image pixels per template pixel.
cv::Mat renderForm(const SheetTemplate& t, double scale, const std::map<std::string, std::string>& marks, Pen pen = Pen::Fill) {
  const auto px = [&](double v) { return static_cast<int>(std::lround((v + kMargin) * scale)); };
  cv::Mat img(px(t.height + kMargin), px(t.width + kMargin), CV_8UC1, cv::Scalar(255));
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {t.width, 0.0}, {0.0, t.height}, {t.width, t.height}})
    cv::rectangle(img, cv::Point(px(x - kMarker / 2), px(y - kMarker / 2)), cv::Point(px(x + kMarker / 2), px(y + kMarker / 2)),
                  cv::Scalar(0), cv::FILLED);
  for (const TemplateField& f : t.fields)
    for (const TemplateBubble& b : f.bubbles) {
      const cv::Point c(px(b.x + f.w / 2), px(b.y + f.h / 2));
      const int r = static_cast<int>(f.w / 2 * 0.9 * scale);
      cv::circle(img, c, r, cv::Scalar(90), std::max(1, static_cast<int>(scale)), cv::LINE_AA);
      const auto m = marks.find(f.label);
      if (m == marks.end() || m->second != b.value) continue;
      if (pen == Pen::Half) cv::ellipse(img, c, cv::Size(r, r), 0, 90, 270, cv::Scalar(45), cv::FILLED, cv::LINE_AA);
      else cv::circle(img, c, r - 1, cv::Scalar(pen == Pen::Light ? 153 : 45), cv::FILLED, cv::LINE_AA);
    }
  return img;
}

SheetTemplate formTemplate() {
  SheetTemplate t = parseTemplate(kTemplate, "template.json");
  t.marker = markerImage();
  return t;
}

std::map<std::string, std::string> studentMarks(const std::string& roll, const std::string& answers) {
  std::map<std::string, std::string> marks;
  for (std::size_t i = 0; i < roll.size(); ++i) marks["roll" + std::to_string(i + 1)] = std::string(1, roll[i]);
  // answers[0..1] are q1, q2 (bubbles 1-3), then q3..q10.
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (answers[i] == ' ') continue;
    const std::string label = "q" + std::to_string(i + 1);
    marks[label] = i < 2 ? std::string(1, static_cast<char>('1' + (answers[i] - 'A'))) : std::string(1, answers[i]);
  }
  return marks;
}

std::string readAnswers(const PageReading& r) {
  std::string out;
  for (const auto& f : r.fields) {
    if (f.field[0] != 'q') continue;
    out += f.mark == Mark::One ? f.value[0] : f.mark == Mark::Blank ? ' ' : f.mark == Mark::Several ? 'Z' : '?';
  }
  return out;
}

std::string readRoll(const PageReading& r) {
  std::string out;
  for (const auto& f : r.fields)
    if (f.field.rfind("id", 0) == 0) out += f.mark == Mark::One ? f.value : "?";
  return out;
}

TEST(TemplateSheet, ParsesRangesDirectionsCustomLabelsAndQuestionOrder) {
  const SheetTemplate t = parseTemplate(kTemplate, "template.json");
  ASSERT_EQ(t.fields.size(), 9u + 8u + 2u + 2u);
  // roll3 is the third column (labelsGap across), its value 7 the eighth bubble down.
  const TemplateField& roll3 = t.fields[2];
  EXPECT_EQ(roll3.label, "roll3");
  EXPECT_EQ(roll3.bubbles[7].value, "7");
  EXPECT_DOUBLE_EQ(roll3.bubbles[7].x, 60 + 2 * 45);
  EXPECT_DOUBLE_EQ(roll3.bubbles[7].y, 80 + 7 * 40);
  // q5's C: bubbles across, questions down.
  const TemplateField& q5 = t.fields[9 + 2];
  EXPECT_EQ(q5.label, "q5");
  EXPECT_DOUBLE_EQ(q5.bubbles[2].x, 520 + 2 * 50);
  EXPECT_DOUBLE_EQ(q5.bubbles[2].y, 80 + 2 * 55);
  // Questions in number order, whatever the block order; the Roll label is the ID.
  std::vector<std::string> questions;
  for (std::size_t i : t.questions) questions.push_back(t.fields[i].label);
  EXPECT_EQ(questions, (std::vector<std::string>{"q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "q9", "q10"}));
  ASSERT_EQ(t.idColumns.size(), 9u);
  EXPECT_EQ(t.fields[t.idColumns.front()].label, "roll1");
  EXPECT_EQ(t.design.questions, 10);
  EXPECT_EQ(t.design.choices, 4);
  EXPECT_EQ(t.design.idDigits, 9);
  // The joined number q20 is named as left out.
  ASSERT_EQ(t.notes.size(), 1u);
  EXPECT_NE(t.notes[0].find("custom label q20 joins 2 fields"), std::string::npos) << t.notes[0];
  ASSERT_EQ(t.preProcessors.size(), 2u);
  EXPECT_EQ(t.preProcessors[1].markers.relativePath, "marker.png");
  EXPECT_DOUBLE_EQ(t.preProcessors[1].markers.rescaleLow, 80);

  // --id-label picks another field or label; none at all numbers the sheets.
  EXPECT_EQ(parseTemplate(kTemplate, "t", "n1").idColumns.size(), 1u);
  std::string noRoll = kTemplate;
  noRoll.replace(noRoll.find("\"Roll\": [\"roll1..9\"], "), 22, "");
  EXPECT_EQ(parseTemplate(noRoll, "t").design.idDigits, 0);
}

TEST(TemplateSheet, RefusesWhatItCannotReadAndNamesIt) {
  struct Row {
    const char* name;
    std::string from, to;  // replaced in kTemplate
    const char* message;
  };
  const Row rows[] = {
      {"unknown field type", "\"QTYPE_MCQ4\"", "\"QTYPE_MCQ7\"",
       "t: fieldBlocks.Mcq: unknown field type \"QTYPE_MCQ7\" (QTYPE_MCQ4, QTYPE_MCQ5, QTYPE_INT, QTYPE_INT_FROM_1 or bubbleValues)"},
      {"label in two blocks", "[\"q1\", \"q2\"]", "[\"q1\", \"q4\"]", "t: fieldBlocks.Three: the label q4 is also in the block Mcq"},
      {"field in two custom labels", "\"q20\": [\"n1\", \"n2\"]", "\"q20\": [\"n1\", \"roll2\"]",
       "t: customLabels.q20: the field roll2 is also in the custom label Roll"},
      {"custom label of no field", "\"q20\": [\"n1\", \"n2\"]", "\"q20\": [\"n1\", \"n3\"]", "t: customLabels.q20: no field is labelled n3"},
      {"unknown pre-processor", "\"GaussianBlur\", \"options\": {\"kSize\": [3, 3], \"sigmaX\": 0}", "\"AutoRotate\"",
       "t: preProcessors[0]: the pre-processor \"AutoRotate\" is not supported (CropPage, CropOnMarkers, GaussianBlur, "
       "MedianBlur and Levels are)"},
      {"unknown option", "\"sigmaX\": 0", "\"sigmaY\": 0", "t: GaussianBlur: unknown key \"sigmaY\""},
      {"even kernel", "[3, 3]", "[4, 3]", "t: GaussianBlur.kSize: expected an odd whole number, found 4"},
      {"marker path missing", "\"relativePath\": \"marker.png\", ", "", "t: CropOnMarkers: relativePath (the marker image) is missing"},
      {"bubble off the page", "\"origin\": [520, 80]", "\"origin\": [700, 80]", "t: fieldBlocks.Mcq: a bubble of q3 lies outside pageDimensions"},
      {"backward range", "q3..10", "q10..3", "t: fieldBlocks.Mcq.fieldLabels: the range \"q10..3\" runs backwards"},
      {"broken range", "q3..10", "q3..q10", "t: fieldBlocks.Mcq.fieldLabels: expected a label range such as \"q1..20\", found \"q3..q10\""},
      {"unknown key", "\"emptyValue\": \"\"", "\"templateDimensions\": [1, 2]", "t: unknown key \"templateDimensions\""},
      {"no page size", "\"pageDimensions\": [800, 1000],", "", "t: pageDimensions is missing"},
      {"not JSON", "{", "", "t: not a JSON template: "},
  };
  for (const Row& row : rows) {
    std::string text = kTemplate;
    const auto at = text.find(row.from);
    ASSERT_NE(at, std::string::npos) << row.name;
    text.replace(at, row.from.size(), row.to);
    try {
      parseTemplate(text, "t");
      ADD_FAILURE() << row.name << ": accepted";
    } catch (const PaperError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, std::string(row.message).size()), row.message) << row.name;
    }
  }
  try {
    parseTemplate(kTemplate, "t", "Class");
    ADD_FAILURE() << "an unknown --id-label was accepted";
  } catch (const PaperError& e) {
    EXPECT_STREQ(e.what(), "t: --id-label Class: no custom label or field of that name");
  }
}

// The reader finds each corner's marker at its own size and reads every
// bubble against its own paper: a page turned 2 degrees and shrunk 4 %, an
// office copy of light pencil, and a half-filled bubble, which is put to
// review rather than guessed.
TEST(TemplateSheet, ReadsRenderedFormsAndNeverGuesses) {
  const SheetTemplate t = formTemplate();
  const std::string roll = "123456789", answers = "CA DBCAAB ";
  const cv::Mat page = renderForm(t, 1.6, studentMarks(roll, answers));
  struct Case {
    const char* name;
    cv::Mat image;
  };
  const Case cases[] = {
      {"straight", page},
      {"turned and shrunk", rotate(page, 2.0, 0.96, {15, -10})},
      {"light pencil, photocopied", photocopy(renderForm(t, 1.6, studentMarks(roll, answers), Pen::Light), 7)},
      {"noisy JPEG", jpeg(addNoise(rotate(page, -1.5), 6, 3), 50)},
  };
  for (const Case& c : cases) {
    const PageReading r = readTemplatePage(c.image, t);
    ASSERT_TRUE(r.sheet) << c.name << ": " << r.problem;
    EXPECT_EQ(readAnswers(r), answers) << c.name;
    EXPECT_EQ(readRoll(r), roll) << c.name;
  }
  // Half a fill on q4 (B): uncertain, the rest read.
  auto marks = studentMarks(roll, answers);
  marks.erase("q4");
  cv::Mat half = renderForm(t, 1.6, marks);
  const cv::Mat halfMark = renderForm(t, 1.6, {{"q4", "B"}}, Pen::Half);
  cv::min(half, halfMark, half);
  const PageReading r = readTemplatePage(half, t);
  ASSERT_TRUE(r.sheet) << r.problem;
  EXPECT_EQ(readAnswers(r), "CA ?BCAAB ");
  EXPECT_EQ(r.fields[3].reason, "faint or partial mark on B");

  // A page without the markers is no sheet, named as such.
  const PageReading blank = readTemplatePage(cv::Mat(1600, 1300, CV_8UC1, cv::Scalar(255)), t);
  EXPECT_FALSE(blank.sheet);
  EXPECT_EQ(blank.info.page, 0);
  EXPECT_EQ(blank.problem.substr(0, 32), "no marker in the top-left quarte");
}

// The form as printed differs from its template: a block of bubbles a
// little off where the template puts it (another print run, a page cut
// differently), or a template whose bubbles are smaller than the printed
// ones, so a fill covers the whole square around the template's bubble.
TEST(TemplateSheet, FindsBubblesPrintedOffOrLargerThanTheTemplateSays) {
  const SheetTemplate t = formTemplate();
  const std::string roll = "123456789", answers = "CA DBCAAB ";
  struct Case {
    const char* name;
    double dx, dy;  // the Mcq block (q3..q10) printed this far off, template pixels
    double size;    // the template's bubbles this share of the printed ones
  };
  const Case cases[] = {{"block off right and down", 12, 10, 1}, {"block off left and up", -10, -12, 1}, {"template bubbles half size", 0, 0, 0.5}};
  const std::size_t mcq = t.fields[t.questions[2]].block;
  for (const Case& c : cases) {
    SheetTemplate printed = t, read = t;
    for (TemplateField& f : printed.fields)
      if (f.block == mcq)
        for (TemplateBubble& b : f.bubbles) b.x += c.dx, b.y += c.dy;
    for (TemplateField& f : read.fields) {
      for (TemplateBubble& b : f.bubbles) b.x += f.w * (1 - c.size) / 2, b.y += f.h * (1 - c.size) / 2;
      f.w *= c.size, f.h *= c.size;
    }
    for (const double scale : {1.0, 1.6}) {
      const PageReading r = readTemplatePage(renderForm(printed, scale, studentMarks(roll, answers)), read);
      ASSERT_TRUE(r.sheet) << c.name << ": " << r.problem;
      EXPECT_EQ(readAnswers(r), answers) << c.name << " at " << scale;
      EXPECT_EQ(readRoll(r), roll) << c.name << " at " << scale;
    }
  }
}

// CropPage: a scan on a dark background is cut to the page's outline.
TEST(TemplateSheet, CropPageFindsThePageOnItsBackground) {
  // A template of the whole page (marker squares included) read after CropPage.
  const char* const cropped = R"({
    "pageDimensions": [960, 1160], "bubbleDimensions": [30, 30],
    "preProcessors": [{"name": "CropPage", "options": {"morphKernel": [10, 10]}}, {"name": "Levels", "options": {"low": 0.1, "high": 0.9, "gamma": 1.0}}],
    "fieldBlocks": {"Mcq": {"fieldType": "QTYPE_MCQ4", "origin": [600, 160], "bubblesGap": 50, "labelsGap": 55, "fieldLabels": ["q3..10"]}}
  })";
  const SheetTemplate form = formTemplate();
  const SheetTemplate t = parseTemplate(cropped, "page.json");
  EXPECT_EQ(t.design.idDigits, 0);
  const cv::Mat page = renderForm(form, 1.5, studentMarks("", "  DBCAAB"));
  cv::Mat scan(page.rows + 300, page.cols + 240, CV_8UC1, cv::Scalar(40));
  page.copyTo(scan(cv::Rect(120, 150, page.cols, page.rows)));
  const PageReading r = readTemplatePage(rotate(scan, 1.0), t);
  ASSERT_TRUE(r.sheet) << r.problem;
  EXPECT_EQ(readAnswers(r), "DBCAAB  ");
  // The same page scanned edge to edge is the page itself.
  EXPECT_EQ(readAnswers(readTemplatePage(page, t)), "DBCAAB  ");
}

#ifdef VELTRANE_PAPER_PDF

using veltrane::testing::runCommand;
using veltrane::testing::TempFolder;

// A key sheet (the roll number of a key) and two students, one upright and
// one photocopied askew; then a template whose marker image is missing.
TEST(TemplateSheet, ScanWithTemplateWritesTheAnswerFile) {
  TempFolder dir;
  dir.writeText("form/template.json", kTemplate);
  cv::imwrite((dir.path() / "form" / "marker.png").string(), markerImage());
  const SheetTemplate t = formTemplate();
  cv::imwrite((dir.path() / "key.png").string(), renderForm(t, 1.6, studentMarks("999000111", "ABCDABCDAB")));
  // The first student also writes 42 in the two-digit number (q20).
  std::map<std::string, std::string> first = studentMarks("31", "ABCDABCDAA");
  first["n1"] = "4";
  first["n2"] = "2";
  const std::vector<cv::Mat> pages = {renderForm(t, 1.6, first),
                                      photocopy(rotate(renderForm(t, 1.6, studentMarks("4", "CC  ABCDAB")), -1.2), 5)};
  ASSERT_TRUE(cv::imwritemulti((dir.path() / "class.tif").string(), pages));
  const std::string scan = "cd '" + dir.path().string() + "' && '" + VELTRANE_BINARY + "' scan --name FORM --template form/template.json ";
  const auto r = runCommand(scan + "--readings read.csv key.png class.tif", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The number only in the readings, after the questions under its own label.
  EXPECT_EQ(dir.readText("read.csv"),
            "file,page,id,q1,q2,q3,q4,q5,q6,q7,q8,q9,q10,q20\r\n"
            "key.png,1,999000111,A,B,C,D,A,B,C,D,A,B,\r\n"
            "class.tif,1,31,A,B,C,D,A,B,C,D,A,A,42\r\n"
            "class.tif,2,4,C,C,,,A,B,C,D,A,B,\r\n");
  EXPECT_EQ(dir.readText("ANSWERS/FORM.ANS"),
            "999000111 ABCDABCDAB\r\n999000222 AAAAAAAAAA\r\n31        ABCDABCDAA\r\n4         CC  ABCDAB\r\n");
  EXPECT_NE(r.err.find("veltrane: form/template.json: the custom label q20 joins 2 fields into a number; an answer file holds only "
                       "multiple-choice questions, so q20 is written to the readings (--readings) only"),
            std::string::npos)
      << r.err;

  std::filesystem::remove(dir.path() / "form" / "marker.png");
  const auto missing = runCommand(scan + "class.tif", dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("veltrane: form/template.json: CropOnMarkers: the marker image marker.png is missing"), std::string::npos)
      << missing.err;
  const auto usage = runCommand("'" + std::string(VELTRANE_BINARY) + "' scan --id-label Roll class.tif", dir);
  EXPECT_EQ(usage.status, 2);
}

#endif

}  // namespace
}  // namespace veltrane::paper
