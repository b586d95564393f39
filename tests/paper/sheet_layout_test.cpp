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
                            "VELTRANE-SHEET 2 Q120 C4 D7 VAB LETTER P1/2", "VELTRANE-SHEET 1 Q201 C4 D7 V- A4 P1/2",
                            "VELTRANE-SHEET 1 Q40 C5 D9 V- A4 P1/1 extra", "VELTRANE-SHEET 1 Q40 C5 D9 VAA A4 P1/1",
                            "https://example.org"})
    EXPECT_FALSE(parseQrText(other)) << other;
}

}  // namespace
}  // namespace veltrane::paper
