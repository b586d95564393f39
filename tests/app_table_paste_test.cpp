// Cells copied from a spreadsheet: tabs between cells, LF or CR LF between
// rows, quoted cells holding tabs, line breaks and doubled quotes.
#include <gtest/gtest.h>

#include "app/table_paste.h"

namespace veltrane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(PastedRows, SplitsAsASpreadsheetCopies) {
  struct Case {
    const char* text;
    Rows rows;
  };
  const Case cases[] = {
      {"", {}},
      {"Algebra", {{"Algebra"}}},
      {"a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a\n\nb\n", {{"a"}, {""}, {"b"}}},  // an empty cell in a column stays a row
      {"S1\t\tRed", {{"S1", "", "Red"}}},
      {"\"two\nlines\"\t\"say \"\"hi\"\"\"\n", {{"two\nlines", "say \"hi\""}}},
      {"O\"Neil\tx", {{"O\"Neil", "x"}}},  // a quote inside a cell is text
  };
  for (const Case& c : cases) EXPECT_EQ(pastedRows(c.text), c.rows) << c.text;
}

}  // namespace
}  // namespace veltrane
