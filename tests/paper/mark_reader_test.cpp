// The reader against sheets rendered from our own layout, marked from a
// known truth and degraded as copiers and scanners do. What must hold in
// every case: no wrong answer read (each question right or uncertain), at
// most 1 % of the clearly marked questions uncertain, every ID right or
// uncertain.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "paper/mark_reader.h"
#include "sheet_fixture.h"

namespace veltrane::paper {
namespace {

using namespace testing;

// One sheet's answer key. Each question index has one entry in each of answers, pens and erased,
// because makeTruth pushes all three together for every question.
struct Truth {
  std::string id;
  std::vector<char> answers;   // letter or ' '
  std::vector<Pen> pens;
  std::vector<bool> erased;    // a faint erasure beside the mark
};

struct Case {
  const char* name;
  double dpi;
  std::function<cv::Mat(const cv::Mat&, unsigned)> degrade;
  std::function<Pen(int)> pen = [](int) { return Pen::Fill; };  // by question index
  bool erasures = false;
  bool strays = false;
};

// The sheet is drawn from a seeded mt19937, so the same seed always gives the same sheet. ID
// digits come first, then one draw decides whether a question stays blank (rng() % 10 == 0, about
// one in ten). The letter draw happens only for answered questions, so a blank shifts every later
// draw. With five choices, a letter draw of rng() % 5 == 2 gives 'C'.
Truth makeTruth(unsigned seed, const SheetDesign& design, const Case& c) {
  std::mt19937 rng(seed);
  Truth t;
  for (int i = 0; i < design.idDigits; ++i) t.id += static_cast<char>('0' + rng() % 10);
  for (int q = 0; q < design.questions; ++q) {
    t.answers.push_back(rng() % 10 == 0 ? ' ' : static_cast<char>('A' + rng() % static_cast<unsigned>(design.choices)));
    t.pens.push_back(c.pen(q));
    // Erasures go only on answered questions whose index has q % 4 == 1 (fields q2, q6, q10 and so
    // on), and only when the case asks for them.
    t.erased.push_back(c.erasures && q % 4 == 1 && t.answers.back() != ' ');
  }
  return t;
}

// Erasures are painted straight into the image while the loop runs. The marks are collected and
// drawn in one call after the loop, and strays come last, on top of both.
cv::Mat markedPage(const SheetLayout& layout, const Truth& t, const Case& c) {
  cv::Mat img = renderPage(layout, 0, c.dpi, "Test");
  const Page& page = layout.pages[0];
  std::vector<MarkSpec> marks;
  // ID digits are always filled with Pen::Fill, whatever pen the case picks for the questions.
  for (std::size_t i = 0; i < t.id.size(); ++i) marks.push_back({"id" + std::to_string(i + 1), std::string(1, t.id[i]), Pen::Fill});
  for (std::size_t q = 0; q < t.answers.size(); ++q) {
    if (t.answers[q] == ' ') continue;
    const std::string field = "q" + std::to_string(q + 1);
    marks.push_back({field, std::string(1, t.answers[q]), t.pens[q]});
    if (t.erased[q]) {
      // The erasure always lands on a bubble other than the answer: 'B' when the answer is 'A',
      // otherwise 'A'.
      const char other = t.answers[q] == 'A' ? 'B' : 'A';
      drawErasure(img, page, c.dpi, field, std::string(1, other));
    }
  }
  drawMarks(img, page, c.dpi, marks);
  if (c.strays) drawStrays(img, c.dpi);
  return img;
}

// White over the 22 mm square of corner `corner` (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right), as if cut off or torn.
cv::Mat clipCorner(cv::Mat m, int corner) {
  // The side is 22/210 of the image width. For a 1240-pixel width, that is 1240 * 22 / 210 = 129
  // pixels after integer division. An even corner number picks the left edge, and a number below 2
  // picks the top edge.
  const int side = m.cols * 22 / 210;
  m(cv::Rect(corner % 2 == 0 ? 0 : m.cols - side, corner < 2 ? 0 : m.rows - side, side, side)).setTo(255);
  return m;
}

// Only full and light fills count as clear marks. Half fills, ticks and crosses must come back
// Uncertain.
bool clear(Pen p) { return p == Pen::Fill || p == Pen::Light; }

// Fields an entry leaves out keep the Case defaults: every question in Pen::Fill, no erasures and
// no strays. The fields follow the aggregate order: name, dpi, degrade, pen, erasures, strays.
const Case kCases[] = {
    {"Clean150", 150, [](const cv::Mat& m, unsigned) { return m.clone(); }},
    {"Clean300", 300, [](const cv::Mat& m, unsigned) { return m.clone(); }},
    {"Rotated5", 200, [](const cv::Mat& m, unsigned) { return rotate(m, 5); }},
    {"RotatedMinus3", 200, [](const cv::Mat& m, unsigned) { return rotate(m, -3); }},
    {"UpsideDown", 200, [](const cv::Mat& m, unsigned) { return rotate(m, 180); }},
    {"Quarter", 200, [](const cv::Mat& m, unsigned) { cv::Mat r; cv::rotate(m, r, cv::ROTATE_90_CLOCKWISE); return r; }},
    {"ScaledUp3", 200, [](const cv::Mat& m, unsigned) { return rotate(m, 0, 1.03); }},
    {"ScaledDown3", 200, [](const cv::Mat& m, unsigned) { return rotate(m, 1, 0.97); }},
    {"Shifted", 200, [](const cv::Mat& m, unsigned) { return rotate(m, 0, 1.0, {-40, 55}); }},
    {"Blurred", 200, [](const cv::Mat& m, unsigned) { cv::Mat b; cv::GaussianBlur(m, b, cv::Size(0, 0), 1.6); return b; }},
    {"Noisy", 200, [](const cv::Mat& m, unsigned s) { return addNoise(m, 18, s); }},
    {"Jpeg50", 200, [](const cv::Mat& m, unsigned) { return jpeg(m, 50); }},
    {"UnevenGrey", 200, [](const cv::Mat& m, unsigned) { return unevenLight(m); }},
    {"LightPencil", 200, [](const cv::Mat& m, unsigned) { return m.clone(); }, [](int) { return Pen::Light; }},
    {"HalfFills", 200, [](const cv::Mat& m, unsigned) { return m.clone(); },
     [](int q) { return q % 5 == 2 ? Pen::Half : Pen::Fill; }},
    {"TicksAndCrosses", 200, [](const cv::Mat& m, unsigned) { return m.clone(); },
     [](int q) { return q % 6 == 1 ? Pen::Tick : q % 6 == 4 ? Pen::Cross : Pen::Fill; }},
    {"ErasureBeside", 200, [](const cv::Mat& m, unsigned) { return m.clone(); }, [](int) { return Pen::Fill; }, true},
    {"StrayMarks", 200, [](const cv::Mat& m, unsigned) { return m.clone(); }, [](int) { return Pen::Fill; }, false, true},
    {"PhotocopiedTwice", 200, [](const cv::Mat& m, unsigned s) { return photocopy(photocopy(m, s), s + 1); },
     [](int q) { return q % 3 == 0 ? Pen::Light : Pen::Fill; }},
    {"RotatedJpegNoisyGrey", 150,
     [](const cv::Mat& m, unsigned s) { return jpeg(addNoise(unevenLight(rotate(m, -4, 1.02)), 10, s), 50); }},
    // Black-and-white copies: light pencil is a scatter of black dots.
    {"Dithered150", 150, [](const cv::Mat& m, unsigned s) { return dither(addNoise(m, 8, s)); },
     [](int q) { return q % 2 == 0 ? Pen::Light : Pen::Fill; }},
    {"DitheredRotated200", 200, [](const cv::Mat& m, unsigned s) { return dither(addNoise(rotate(m, 2), 8, s)); },
     [](int q) { return q % 3 == 0 ? Pen::Light : Pen::Fill; }, true},
    {"DitheredGreyPaper300", 300, [](const cv::Mat& m, unsigned) { return dither(unevenLight(m)); },
     [](int q) { return q % 3 == 0 ? Pen::Light : Pen::Fill; }},
    {"Thresholded200", 200, [](const cv::Mat& m, unsigned s) { return threshold(addNoise(rotate(m, -1), 25, s)); },
     [](int q) { return q % 5 == 2 ? Pen::Half : Pen::Fill; }},
    // Fed crooked: one corner marker cut by the scan's edge, read from the
    // other three and the code.
    {"ClippedCorner", 200, [](const cv::Mat& m, unsigned) { return clipCorner(rotate(m, 2.5, 1.0, {-35, 30}), 2); }},
    {"TornCornerUpsideDown", 150, [](const cv::Mat& m, unsigned s) { return rotate(addNoise(clipCorner(m, 1), 8, s), 181); }},
};

class Degraded : public ::testing::TestWithParam<Case> {};

TEST_P(Degraded, NoWrongAnswerAndFewInReview) {
  const Case& c = GetParam();
  SheetDesign design;
  design.questions = 40;
  const SheetLayout layout = buildLayout(design);
  int clearlyMarked = 0, clearInReview = 0;
  for (unsigned sheet = 0; sheet < 2; ++sheet) {
    // Each sheet of each case gets its own seed. Sheet 1 of Clean150, for example, gets 1000 + 17
    // + 150 = 1167. The same seed drives both the truth and the noise.
    const unsigned seed = 1000 + sheet * 17 + static_cast<unsigned>(c.dpi);
    const Truth truth = makeTruth(seed, design, c);
    const PageReading r = readPage(c.degrade(markedPage(layout, truth, c), seed));
    ASSERT_TRUE(r.sheet) << r.problem;
    // The indexing below relies on the fields coming in a fixed order: the ID columns first, then
    // the questions in order.
    ASSERT_EQ(r.fields.size(), static_cast<std::size_t>(design.idDigits + design.questions));
    for (int i = 0; i < design.idDigits; ++i) {
      const FieldReading& f = r.fields[static_cast<std::size_t>(i)];
      // An ID column may go to review. Otherwise it must read its digit: Blank and Several become
      // '?', which never equals a digit.
      if (f.mark != Mark::Uncertain) {
        EXPECT_EQ(f.mark == Mark::One ? f.value[0] : '?', truth.id[static_cast<std::size_t>(i)]) << f.field;
      }
    }
    for (int q = 0; q < design.questions; ++q) {
      const FieldReading& f = r.fields[static_cast<std::size_t>(design.idDigits + q)];
      const char want = truth.answers[static_cast<std::size_t>(q)];
      const Pen pen = truth.pens[static_cast<std::size_t>(q)];
      // Half fills, ticks and crosses are never called: the teacher sees them.
      if (want != ' ' && !clear(pen)) {
        // A marked question in an unclear pen must land in review, never be read as a letter or as
        // blank.
        EXPECT_EQ(f.mark, Mark::Uncertain) << f.field << " pen " << static_cast<int>(pen);
      }
      if (f.mark == Mark::Uncertain) {
        // Erased questions count in neither total. They may go to review without using up the 1 %
        // allowance.
        if (want != ' ' && clear(pen) && !truth.erased[static_cast<std::size_t>(q)]) ++clearInReview;
        continue;
      }
      const char got = f.mark == Mark::One ? f.value[0] : f.mark == Mark::Blank ? ' ' : 'Z';
      EXPECT_EQ(got, want) << f.field << " pen " << static_cast<int>(pen);
      // Only clear marks that were read are counted here. The in-review ones are added after the
      // loop, so the total covers every clear mark.
      if (want != ' ' && clear(pen) && !truth.erased[static_cast<std::size_t>(q)]) ++clearlyMarked;
    }
  }
  clearlyMarked += clearInReview;
  // Two sheets of 40 questions give at most 80 clear marks. A single question in review makes 100
  // > 80, so in practice every clear mark must be read.
  EXPECT_LE(clearInReview * 100, clearlyMarked) << clearInReview << " of " << clearlyMarked << " clear marks in review";
}

// Each instance is named after its case, such as Degraded.NoWrongAnswerAndFewInReview/Jpeg50.
INSTANTIATE_TEST_SUITE_P(Sheets, Degraded, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rule alone, on evidence given by hand: two thresholds, and the
// darkest bubble against the runner-up.
TEST(ClassifyField, TwoThresholdsAndRunnerUp) {
  struct Row {
    const char* name;
    // The pairs are handed to bubbles A, B and C in order.
    std::vector<std::pair<double, double>> bubbles;  // darkness, cover of A, B, C
    Mark mark;
    const char* value;
  };
  const Row rows[] = {
      {"AllBlank", {{0.02, 0.0}, {0.05, 0.01}, {0.0, 0.0}}, Mark::Blank, ""},
      {"OneFilled", {{0.02, 0.0}, {0.7, 1.0}, {0.0, 0.0}}, Mark::One, "B"},
      {"LightPencilCounts", {{0.4, 0.95}, {0.02, 0.0}, {0.0, 0.0}}, Mark::One, "A"},
      {"TwoFilled", {{0.7, 1.0}, {0.65, 0.98}, {0.0, 0.0}}, Mark::Several, ""},
      {"HalfFillIsUncertain", {{0.35, 0.5}, {0.02, 0.0}, {0.0, 0.0}}, Mark::Uncertain, ""},
      {"FaintBesideMark", {{0.7, 1.0}, {0.13, 0.1}, {0.0, 0.0}}, Mark::Uncertain, ""},
      {"RunnerUpMuchLighter", {{0.8, 1.0}, {0.3, 0.8}, {0.0, 0.0}}, Mark::Uncertain, ""},
  };
  for (const Row& row : rows) {
    FieldReading f{"q1", {}, {}, {}, {}};
    char letter = 'A';
    // Each pair becomes a bubble with the next letter. Its darkness and cover come straight from
    // the row, and its last member is left empty.
    for (const auto& [d, c] : row.bubbles) f.bubbles.push_back({std::string(1, letter++), d, c, {}});
    classifyField(f, ReadOptions{});
    EXPECT_EQ(f.mark, row.mark) << row.name;
    EXPECT_EQ(f.value, row.value) << row.name;
    // A reason must be given exactly when the field goes to review, and must be empty for Blank,
    // One and Several.
    EXPECT_EQ(f.reason.empty(), row.mark != Mark::Uncertain) << row.name;
  }
}

TEST(ReadPage, PagesThatAreNoSheetSayWhy) {
  const cv::Mat blank(2339, 1654, CV_8UC1, cv::Scalar(255));
  const PageReading r = readPage(blank);
  EXPECT_FALSE(r.sheet);
  // No code was read, so no page number is known and the info keeps 0.
  EXPECT_EQ(r.info.page, 0);
  EXPECT_EQ(r.problem, "no sheet code found (a blank page, another document, or a damaged code)");

  // Our sheet with two corners torn off: the code is read but the page
  // cannot be aligned (one corner alone is read, see ClippedCorner).
  SheetDesign design;
  // Corner 2 (bottom-left) is cut first, then corner 1 (top-right). The message still names
  // top-right first.
  const cv::Mat torn = clipCorner(clipCorner(renderPage(buildLayout(design), 0, 150), 2), 1);
  const PageReading t = readPage(torn);
  EXPECT_FALSE(t.sheet);
  // Here the code was read, so the page number is known even though the page cannot be aligned.
  EXPECT_EQ(t.info.page, 1);
  EXPECT_EQ(t.problem, "2 corner markers are missing or damaged (top-right, bottom-left)");
}

}  // namespace
}  // namespace veltrane::paper
