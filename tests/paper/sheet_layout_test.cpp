// The sheet geometry every other part relies on: inside the paper, markers
// at least 10 mm in, no two bubbles touching, every question once, and the
// QR text naming exactly the layout it was made from.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "paper/sheet_layout.h"

namespace veltrane::paper {
namespace {

TEST(SheetLayout, EveryBubbleFitsAndNoneTouch) {
  struct Row {
    const char* name;
    SheetDesign design;
  };
  const Row rows[] = {
      {"Default", SheetDesign{}},
      {"OneQuestionNoId", SheetDesign{1, 2, 0, "", Paper::A4}},
      {"MostOnA4", SheetDesign{200, 10, 9, "ABCDEFGHJK", Paper::A4}},
      {"MostOnLetter", SheetDesign{200, 10, 9, "AB", Paper::Letter}},
      {"FiveChoicesLetter", SheetDesign{120, 5, 6, "", Paper::Letter}},
      {"SpreadOne", SheetDesign{1, 2, 0, "", Paper::A4, 2, "Quiz"}},
      {"SpreadMostOnA4", SheetDesign{200, 10, 9, "ABCDEFGHJK", Paper::A4, 2, ""}},
      {"SpreadLetter", SheetDesign{73, 4, 6, "AB", Paper::Letter, 2, ""}},
  };
  for (const Row& row : rows) {
    const SheetLayout layout = buildLayout(row.design);
    std::map<std::string, int> perQuestion;
    for (const Page& p : layout.pages) {
      for (const Box& m : p.markers) {
        EXPECT_GE(m.x, 10.0) << row.name;
        EXPECT_GE(m.y, 10.0) << row.name;
        EXPECT_LE(m.x + m.w, p.width - 10.0) << row.name;
        EXPECT_LE(m.y + m.h, p.height - 10.0) << row.name;
      }
      for (std::size_t i = 0; i < p.bubbles.size(); ++i) {
        const Bubble& a = p.bubbles[i];
        EXPECT_GT(a.x - a.w / 2, 17.0) << row.name << " " << a.field;  // clear of the markers' column
        EXPECT_LT(a.x + a.w / 2, p.width - 17.0) << row.name << " " << a.field;
        EXPECT_GT(a.y - a.h / 2, p.qr.y + p.qr.h) << row.name << " " << a.field;
        EXPECT_LT(a.y + a.h / 2, p.height - 17.0) << row.name << " " << a.field;
        if (a.field[0] == 'q') ++perQuestion[a.field];
        for (std::size_t j = i + 1; j < p.bubbles.size(); ++j) {
          const Bubble& b = p.bubbles[j];
          EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y), a.w + 1.0) << row.name << " " << a.field << a.value << " "
                                                                 << b.field << b.value;
        }
      }
    }
    EXPECT_EQ(perQuestion.size(), static_cast<std::size_t>(row.design.questions)) << row.name;
    for (const auto& [field, count] : perQuestion) EXPECT_EQ(count, row.design.choices) << row.name << " " << field;
  }
}

TEST(SheetLayout, QrTextNamesTheLayoutAndNothingElse) {
  const SheetDesign design{120, 4, 7, "AB", Paper::Letter};
  const int pages = static_cast<int>(buildLayout(design).pages.size());
  ASSERT_EQ(pages, 2);
  const std::string text = qrText(design, 2, pages);
  EXPECT_EQ(text, "VELTRANE-SHEET 1 Q120 C4 D7 VAB LETTER P2/2");
  const auto info = parseQrText(text);
  ASSERT_TRUE(info);
  EXPECT_EQ(layoutName(info->design), layoutName(design));
  EXPECT_EQ(info->page, 2);
  for (const char* other : {"", "VELTRANE-SHEET 1 Q120 C4 D7 VAB LETTER P3/2", "VELTRANE-SHEET 1 Q120 C4 D7 VAB LETTER P1/5",
                            "VELTRANE-SHEET 1 Q201 C4 D7 V- A4 P1/2",
                            "VELTRANE-SHEET 1 Q40 C5 D9 V- A4 P1/1 extra", "VELTRANE-SHEET 1 Q40 C5 D9 VAA A4 P1/1",
                            "https://example.org"})
    EXPECT_FALSE(parseQrText(other)) << other;
}

// Form 2 names its title in the code (as an answer file's name is made) and
// is a layout of its own; form 1 codes read as they always did.
TEST(SheetLayout, FormTwoCarriesItsTitleAndReadsApartFromFormOne) {
  SheetDesign design{40, 5, 9, "", Paper::A4, 2, "Science Quiz 3 (final, re-take)"};
  const std::string text = qrText(design, 1, 1);
  EXPECT_EQ(text, "VELTRANE-SHEET 2 Q40 C5 D9 V- A4 P1/1 Science_Quiz_3__fina");
  const auto info = parseQrText(text);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->design.form, 2);
  EXPECT_EQ(info->design.title, "Science_Quiz_3__fina");
  EXPECT_EQ(layoutName(info->design), "Q40 C5 D9 V- A4 F2");
  design.title = "";
  EXPECT_EQ(qrText(design, 1, 1), "VELTRANE-SHEET 2 Q40 C5 D9 V- A4 P1/1");

  const auto old = parseQrText("VELTRANE-SHEET 1 Q40 C5 D9 V- A4 P1/1");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->design.form, 1);
  EXPECT_NE(layoutName(old->design), layoutName(info->design));
}

// 40 questions of 5 choices: form 1 fills two blocks and leaves the third
// column empty; form 2 puts 14, 14 and 12 in three blocks spread over the
// page, under the students' instruction.
TEST(SheetLayout, FormTwoSpreadsTheQuestionsOverTheWidth) {
  auto blocks = [](const SheetDesign& d) {
    std::map<long, int> questionsAt;  // block's first bubble x (0.1 mm) -> questions
    const SheetLayout layout = buildLayout(d);  // kept: a loop over a temporary's member would outlive it
    for (const Bubble& b : layout.pages[0].bubbles)
      if (b.field[0] == 'q' && b.value == "A") ++questionsAt[std::lround(b.x * 10)];
    std::vector<int> counts;
    for (const auto& [x, n] : questionsAt) counts.push_back(n);
    return std::make_pair(counts, questionsAt);
  };
  const auto [oldCounts, oldAt] = blocks(SheetDesign{40, 5, 9, "", Paper::A4});
  EXPECT_EQ(oldCounts, (std::vector<int>{22, 18}));
  const SheetDesign spread{40, 5, 9, "", Paper::A4, 2, ""};
  const auto [counts, at] = blocks(spread);
  EXPECT_EQ(counts, (std::vector<int>{14, 14, 12}));
  const Page page = buildLayout(spread).pages[0];
  // A block: the number (9 mm), then 5 columns of 6.5 mm; bubble A in the middle of the first.
  const double groupLeft = at.begin()->first / 10.0 - 9.0 - 3.25;
  const double groupRight = std::prev(at.end())->first / 10.0 - 3.25 + 5 * 6.5;
  EXPECT_NEAR(groupLeft - 22.0, page.width - 22.0 - groupRight, 0.2) << "centred";
  EXPECT_GT(std::next(at.begin())->first / 10.0 - at.begin()->first / 10.0, 41.5 + 6.0) << "wider gaps than form 1";
  bool instruction = false;
  for (const Text& t : page.texts) instruction = instruction || t.text == kStudentInstruction;
  EXPECT_TRUE(instruction);
}

}  // namespace
}  // namespace veltrane::paper
