// The HTML report of a test the item bank knows shows each question's p and
// r_it over its administrations.
#include <gtest/gtest.h>

#include <algorithm>

#include "command_runner.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(BankReport, HtmlChartsEachQuestionsHistory) {
  testing::TempFolder dir;
  const std::string veltrane = std::string(VELTRANE_BINARY) + " ";
  const std::string folder = " --folder '" + dir.path().string() + "' ";
  dir.writeLines("ANSWERS/QUIZ.ANS",
                 {"999000111 ABC", "S01       ABA", "S02       ABB", "S03       BAC", "S04       CAC", "S05       ABC"});
  // Without a bank the report has no history.
  auto r = testing::runCommand(veltrane + "process" + folder + "--export html QUIZ.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(dir.readText("RESULTS/OptRel.html"), "History in the item bank"), 0u);

  // Question 3 is answered right by the weaker students both times: it keeps failing.
  dir.writeLines("old/QUIZ.ANS", {"999000111 ABC", "S06       ABA", "S07       AAA", "S08       BBC", "S09       CAC"});
  for (const char* file : {"old/QUIZ.ANS", "ANSWERS/QUIZ.ANS"}) {
    r = testing::runCommand(veltrane + "bank" + folder + "record --date 2026-0" + (file[0] == 'o' ? "1" : "6") +
                                "-01 '" + (dir.path() / file).string() + "'",
                            dir);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  r = testing::runCommand(veltrane + "process" + folder + "--export html QUIZ.ANS", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = dir.readText("RESULTS/OptRel.html");
  const std::size_t from = report.find("History in the item bank");
  ASSERT_NE(from, std::string::npos);
  const std::string html = report.substr(from, report.find("</table>", from) - from);
  EXPECT_EQ(count(report, "History in the item bank"), 1u);
  for (const char* title : {"Question 1 in the bank", "Question 2 in the bank", "Question 3 in the bank"})
    EXPECT_EQ(count(html, std::string("<title>") + title + "</title>"), 1u) << title;
  // Two series (p and r_it) of two administrations each per question.
  EXPECT_EQ(count(html, "<polyline"), 6u);
  EXPECT_EQ(count(html, "2026-01-01"), 3u);
  EXPECT_EQ(count(html, "<tr class=\"flagged\"><td>3</td><td>3<br>keeps failing"), 1u) << html;
  EXPECT_EQ(count(html, "keeps failing"), 1u) << html;
}

}  // namespace
}  // namespace veltrane
