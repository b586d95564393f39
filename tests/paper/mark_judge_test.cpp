// Marks judged against the form itself: a template form of our own whose
// bubbles carry their printed letter or digit (as most school forms do),
// printed, filled with pencil and scanned by simulation at 100, 150 and
// 300 dpi, read in batches of several pages, of one page, and of one page
// with the blank form. In every case: no answer read wrong, at most 1 % of
// the clear marks in review, every ID digit right or in review.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "paper/mark_judge.h"
#include "paper/scan_sheets.h"
#include "paper/template_sheet.h"
#include "sheet_fixture.h"

namespace veltrane::paper {
namespace {

using namespace veltrane::paper::testing;

// Template pixels are 1/100 inch: 22-pixel bubbles (5.6 mm), a four-digit
// roll number and forty questions of five choices.
const char* const kLettered = R"({
  "pageDimensions": [560, 760],
  "bubbleDimensions": [22, 22],
  "preProcessors": [{"name": "CropOnMarkers", "options": {"relativePath": "marker.png", "sheetToMarkerWidthRatio": 11.333,
                                                        "marker_rescale_range": [80, 120], "marker_rescale_steps": 9}}],
  "customLabels": {"Roll": ["roll1..4"]},
  "fieldBlocks": {
    "Roll": {"fieldType": "QTYPE_INT", "origin": [40, 60], "bubblesGap": 30, "labelsGap": 30, "fieldLabels": ["roll1..4"]},
    "A": {"fieldType": "QTYPE_MCQ5", "origin": [220, 60], "bubblesGap": 30, "labelsGap": 32, "fieldLabels": ["q1..10"]},
    "B": {"fieldType": "QTYPE_MCQ5", "origin": [390, 60], "bubblesGap": 30, "labelsGap": 32, "fieldLabels": ["q11..20"]},
    "C": {"fieldType": "QTYPE_MCQ5", "origin": [220, 420], "bubblesGap": 30, "labelsGap": 32, "fieldLabels": ["q21..30"]},
    "D": {"fieldType": "QTYPE_MCQ5", "origin": [390, 420], "bubblesGap": 30, "labelsGap": 32, "fieldLabels": ["q31..40"]}
  }
})";

constexpr double kMargin = 60;  // template pixels of paper around the marker centres
constexpr double kMarker = 40;  // the black square; its image has 10 pixels of paper around it

cv::Mat markerImage() {
  cv::Mat m(60, 60, CV_8UC1, cv::Scalar(255));
  cv::rectangle(m, cv::Rect(10, 10, 40, 40), cv::Scalar(0), cv::FILLED);
  return m;
}

SheetTemplate letteredTemplate() {
  SheetTemplate t = parseTemplate(kLettered, "lettered.json");
  t.marker = markerImage();
  return t;
}

// The form printed at `dpi` (rings and letters in a dark grey ink) and
// filled where `marks` says (label -> value), with pencil black.
cv::Mat printForm(const SheetTemplate& t, double dpi, const std::map<std::string, std::string>& marks) {
  const double s = dpi / 100;
  const auto px = [&](double v) { return static_cast<int>(std::lround((v + kMargin) * s)); };
  cv::Mat img(px(t.height + kMargin), px(t.width + kMargin), CV_8UC1, cv::Scalar(250));
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {t.width, 0.0}, {0.0, t.height}, {t.width, t.height}})
    cv::rectangle(img, cv::Point(px(x - kMarker / 2), px(y - kMarker / 2)), cv::Point(px(x + kMarker / 2), px(y + kMarker / 2)),
                  cv::Scalar(0), cv::FILLED);
  for (const TemplateField& f : t.fields)
    for (const TemplateBubble& b : f.bubbles) {
      const cv::Point c(px(b.x + f.w / 2), px(b.y + f.h / 2));
      const int r = static_cast<int>(std::lround(f.w / 2 * 0.95 * s));
      cv::circle(img, c, r, cv::Scalar(60), std::max(1, static_cast<int>(std::lround(1.2 * s))), cv::LINE_AA);
      const double height = 0.42 * s;  // the letter about 12 of the bubble's 22 pixels high
      int base = 0;
      const int weight = std::max(1, static_cast<int>(std::lround(1.4 * s)));
      const cv::Size size = cv::getTextSize(b.value, cv::FONT_HERSHEY_SIMPLEX, height, weight, &base);
      cv::putText(img, b.value, c + cv::Point(-size.width / 2, size.height / 2), cv::FONT_HERSHEY_SIMPLEX, height, cv::Scalar(70),
                  weight, cv::LINE_AA);
      const auto m = marks.find(f.label);
      if (m != marks.end() && m->second == b.value) cv::circle(img, c, r - 1, cv::Scalar(45), cv::FILLED, cv::LINE_AA);
    }
  return img;
}

// A scanner's view: a little turned and shifted, soft, noisy, JPEG.
cv::Mat scanned(const cv::Mat& page, double dpi, unsigned seed) {
  std::mt19937 rng(seed);
  const double turn = (static_cast<double>(rng() % 21) - 10) / 10.0;  // -1..1 degree
  cv::Mat soft;
  cv::GaussianBlur(rotate(page, turn, 1.0, {static_cast<double>(rng() % 9) - 4, static_cast<double>(rng() % 9) - 4}), soft,
                   cv::Size(0, 0), 0.5 * dpi / 100);
  return jpeg(addNoise(soft, 6, seed), 70);
}

struct Student {
  std::string roll, answers;  // answers: A-E or ' '
};

// Question 1 is answered C by everyone (an easy question): its C bubble is
// marked on every page of the batch, which must not make it the empty look.
Student student(unsigned seed) {
  std::mt19937 rng(seed);
  Student s;
  for (int i = 0; i < 4; ++i) s.roll += static_cast<char>('0' + rng() % 10);
  for (int q = 0; q < 40; ++q) s.answers += q == 0 ? 'C' : rng() % 10 == 0 ? ' ' : static_cast<char>('A' + rng() % 5);
  return s;
}

std::map<std::string, std::string> marksOf(const Student& s) {
  std::map<std::string, std::string> m;
  for (std::size_t i = 0; i < s.roll.size(); ++i) m["roll" + std::to_string(i + 1)] = std::string(1, s.roll[i]);
  for (std::size_t q = 0; q < s.answers.size(); ++q)
    if (s.answers[q] != ' ') m["q" + std::to_string(q + 1)] = std::string(1, s.answers[q]);
  return m;
}

struct Case {
  const char* name;
  double dpi;
  unsigned pages;
  bool blank;  // the blank form given
};

class LetteredForm : public ::testing::TestWithParam<Case> {};

TEST_P(LetteredForm, NoWrongAnswerAndFewInReview) {
  const Case& c = GetParam();
  const SheetTemplate t = letteredTemplate();
  MarkJudge judge;
  if (c.blank) {
    const PageReading blank = readTemplatePage(scanned(printForm(t, c.dpi, {}), c.dpi, 99), t);
    ASSERT_TRUE(blank.sheet) << blank.problem;
    judge.setBlank(blank.fields);
  }
  SheetCollector collector;
  std::vector<Student> truth;
  for (unsigned p = 0; p < c.pages; ++p) {
    const unsigned seed = 7 + p * 31 + static_cast<unsigned>(c.dpi);
    truth.push_back(student(seed));
    const PageReading r = readTemplatePage(scanned(printForm(t, c.dpi, marksOf(truth.back())), c.dpi, seed), t);
    ASSERT_TRUE(r.sheet) << r.problem;
    collector.addPage("class.tif", static_cast<int>(p + 1), r);
  }
  collector.finish();
  judge.judgeSheets(collector.sheets(), ReadOptions{});

  int clear = 0, inReview = 0;
  for (std::size_t p = 0; p < truth.size(); ++p) {
    const SheetRead& s = collector.sheets()[p];
    for (std::size_t i = 0; i < s.idColumns.size(); ++i) {
      const FieldReading& f = s.idColumns[i];
      if (f.mark != Mark::Uncertain) {
        EXPECT_EQ(f.mark == Mark::One ? f.value[0] : '?', truth[p].roll[i]) << "page " << p + 1 << " " << f.field;
      }
    }
    for (std::size_t q = 0; q < s.questions.size(); ++q) {
      const FieldReading& f = s.questions[q];
      const char want = truth[p].answers[q];
      if (want != ' ') ++clear;
      if (f.mark == Mark::Uncertain) {
        if (want != ' ') ++inReview;
        continue;
      }
      const char got = f.mark == Mark::One ? f.value[0] : f.mark == Mark::Blank ? ' ' : 'Z';
      EXPECT_EQ(got, want) << "page " << p + 1 << " " << f.field << " " << f.reason;
    }
  }
  EXPECT_LE(inReview * 100, clear) << inReview << " of " << clear << " clear marks in review";
}

// Pages as the judge gets them (raw darkness and cover of every bubble),
// for what a page shows as a whole: forty questions of four lettered
// bubbles, question q marked on option q % 4 with a pen fill.
SheetRead penPage(double lettersFrom, double lettersTo) {
  SheetRead s;
  for (int q = 0; q < 40; ++q) {
    FieldReading f;
    f.field = "q" + std::to_string(q + 1);
    for (int o = 0; o < 4; ++o) {
      BubbleEvidence b;
      b.value = std::string(1, static_cast<char>('A' + o));
      // Printed letters spread evenly over the range, as sampling at a low
      // resolution catches them.
      const double spread = static_cast<double>((q * 4 + o) * 37 % 160) / 159.0;
      b.darkness = o == q % 4 ? 0.95 : lettersFrom + spread * (lettersTo - lettersFrom);
      b.cover = o == q % 4 ? 0.97 : 0.15 + b.darkness / 2;
      f.bubbles.push_back(b);
    }
    s.questions.push_back(f);
  }
  return s;
}

std::string readingOf(const FieldReading& f) {
  return f.mark == Mark::One ? f.value : f.mark == Mark::Blank ? "-" : f.mark == Mark::Several ? "Z" : "?";
}

TEST(MarkJudgePage, APageJudgedByItsOwnPrintingAndTheGapToItsMarks) {
  // Two scanners in one batch: the second prints every letter darker. Its
  // marks read as on the first page, none in review.
  std::vector<SheetRead> batch = {penPage(0.05, 0.22), penPage(0.25, 0.5)};
  // A half-filled or erased bubble beside a mark stands apart from the
  // page's printing: in review; so does a faint mark alone.
  const auto set = [&](std::size_t q, std::size_t o, double darkness, double cover) {
    batch[1].questions[q].bubbles[o].darkness = darkness;
    batch[1].questions[q].bubbles[o].cover = cover;
  };
  set(6, 0, 0.8, 0.55);   // beside C
  set(7, 3, 0.45, 0.5);   // the mark itself faint
  set(8, 1, 0.75, 0.6);   // beside A
  set(9, 3, 0.62, 0.45);  // beside B
  MarkJudge judge;
  judge.judgeSheets(batch, ReadOptions{});
  for (std::size_t p = 0; p < batch.size(); ++p)
    for (std::size_t q = 0; q < batch[p].questions.size(); ++q) {
      const FieldReading& f = batch[p].questions[q];
      const bool doubtful = p == 1 && q >= 6 && q <= 9;
      EXPECT_EQ(readingOf(f), doubtful ? "?" : std::string(1, static_cast<char>('A' + q % 4)))
          << "page " << p + 1 << " " << f.field << " " << f.reason;
    }
}

const Case kLetteredCases[] = {
    {"Batch100", 100, 5, false},   {"Batch150", 150, 5, false},         {"OnePage100", 100, 1, false},
    {"OnePage300", 300, 1, false}, {"OnePageBlank100", 100, 1, true},
};
INSTANTIATE_TEST_SUITE_P(Scans, LetteredForm, ::testing::ValuesIn(kLetteredCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrane::paper
