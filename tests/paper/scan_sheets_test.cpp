// From page readings to the answer file: pages that could not be aligned
// (typed in review, left out, or named by --force), --force with nothing to
// write, and the readings under the questions' own names. Readings are made
// by hand here; the images behind them are the reader's tests.
#include <gtest/gtest.h>

#include "paper/page_images.h"
#include "paper/scan_sheets.h"

namespace veltrane::paper {
namespace {

SheetDesign quiz(const std::string& versions = "") {
  SheetDesign d;
  d.questions = 6;
  d.choices = 4;
  d.versions = versions;
  return d;
}

// A page read: `id` digits (blanks after), `answers` a letter, ' ' blank or
// '?' a faint mark each.
PageReading read(const std::string& id, const std::string& answers) {
  PageReading r;
  r.sheet = true;
  r.info = {quiz(), 1, 1};
  for (std::size_t i = 0; i < 9; ++i)
    r.fields.push_back({fieldName("id", i + 1), i < id.size() ? Mark::One : Mark::Blank, i < id.size() ? id.substr(i, 1) : "", {}, {}});
  for (std::size_t q = 0; q < answers.size(); ++q) {
    const char a = answers[q];
    r.fields.push_back({fieldName("q", q + 1), a == ' ' ? Mark::Blank : a == '?' ? Mark::Uncertain : Mark::One,
                        a == ' ' || a == '?' ? "" : std::string(1, a), a == '?' ? "faint or partial mark on B" : "", {}});
  }
  return r;
}

PageReading notAligned() {
  PageReading r;
  r.info = {quiz(), 1, 1};
  r.problem = "2 corner markers are missing or damaged (top-right, bottom-left)";
  return r;
}

TEST(ParseTypedPage, IdVersionAndAnswersOfThePage) {
  struct Row {
    const char* typed;
    const char* versions;
    std::map<std::string, std::string> want;  // empty with `problem`: refused
    const char* problem;
  };
  const std::map<std::string, std::string> sheet42 = {
      {"id1", "4"}, {"id2", "2"}, {"id3", " "}, {"id4", " "}, {"id5", " "}, {"id6", " "}, {"id7", " "}, {"id8", " "},
      {"id9", " "}, {"q1", "A"},  {"q2", "B"},  {"q3", " "},  {"q4", "D"},  {"q5", "Z"},  {"q6", "C"}};
  std::map<std::string, std::string> withVersion = sheet42;
  withVersion["version"] = "B";
  const Row rows[] = {
      {"42 AB-DZC", "", sheet42, ""},
      {" 42, ab -d  zc ", "", sheet42, ""},  // groups, commas and lower case
      {"42 b AB-DZC", "AB", withVersion, ""},
      {" out ", "", {}, ""},
      {"AB-DZC", "", {}, "expected the ID first (up to 9 digits), found \"AB-DZC\""},
      {"1234567890 AB-DZC", "", {}, "expected the ID first (up to 9 digits), found \"1234567890\""},
      {"42 AB-DZ", "", {}, "expected 6 answers (a letter A-D each, - for a blank, Z for several marks), found \"AB-DZ\""},
      {"42 AB-DZE", "", {}, "expected 6 answers (a letter A-D each, - for a blank, Z for several marks), found \"AB-DZE\""},
      {"42 AB-DZC", "AB", {}, "expected a version (one of AB) after the ID, found \"AB-DZC\""},
      {"", "", {}, "expected the ID first (up to 9 digits), found \"\""},
  };
  for (const Row& row : rows) {
    std::string problem;
    const auto got = parseTypedPage(quiz(row.versions), 1, row.typed, problem);
    EXPECT_EQ(problem, row.problem) << row.typed;
    if (*row.problem != '\0') {
      EXPECT_FALSE(got) << row.typed;
    } else {
      ASSERT_TRUE(got) << row.typed;
      EXPECT_EQ(*got, row.want) << row.typed;
    }
  }
}

// The page that could not be aligned is the only row to review; typed, it
// is scored; "OUT" leaves it out; --force leaves it out and names it.
TEST(PlanScan, PageNotReadIsTypedLeftOutOrNamed) {
  SheetCollector c;
  c.addPage("scan.pdf", 1, read("999000111", "ABCDAB"));
  c.addPage("scan.pdf", 2, notAligned());
  c.addPage("scan.pdf", 3, read("43", "ABCDAA"));
  c.finish();
  ScanOptions options;
  options.name = "QUIZ";

  const ScanPlan pending = planScan(c, {}, options);
  ASSERT_EQ(pending.review.size(), 1u);
  EXPECT_EQ(pending.review[0].question, "page1");
  EXPECT_EQ(pending.review[0].page, 2);
  EXPECT_EQ(pending.review[0].reason,
            "page 2 of scan.pdf could not be read: rescan it or type its answers (2 corner markers are missing or damaged "
            "(top-right, bottom-left))");
  EXPECT_EQ(pending.pending, 1);
  EXPECT_FALSE(pending.answers);
  EXPECT_EQ(pending.refusal.rfind("1 reading is left to review", 0), 0u) << pending.refusal;

  const auto answers = [&](const Decisions& d, bool force) {
    ScanOptions o = options;
    o.force = force;
    const ScanPlan plan = planScan(c, d, o);
    if (!plan.answers) return "refused: " + plan.refusal;
    std::string messages;
    for (const auto& m : plan.messages) messages += m + "\n";
    return plan.answers->files[0].content + messages;
  };
  EXPECT_EQ(answers({{{"scan.pdf", 2, "page1"}, "42 AB-DZC"}}, false),
            "999000111 ABCDAB\r\n999000222 AAAAAA\r\n42        AB DZC\r\n43        ABCDAA\r\n"
            "QUIZ: 1 answer has several marks and counts as wrong (written as \"Z\")\n");
  EXPECT_EQ(answers({{{"scan.pdf", 2, "page1"}, "out"}}, false),
            "999000111 ABCDAB\r\n999000222 AAAAAA\r\n43        ABCDAA\r\nscan.pdf, page 2: left out, as the review list asks\n");
  EXPECT_EQ(answers({}, true), "999000111 ABCDAB\r\n999000222 AAAAAA\r\n43        ABCDAA\r\n"
                               "scan.pdf, page 2: left out, a page of it could not be read (--force)\n");
  EXPECT_EQ(answers({{{"scan.pdf", 2, "page1"}, "42 AB"}}, true),
            "refused: scan.pdf, page 2, page1: expected 6 answers (a letter A-D each, - for a blank, Z for several marks), "
            "found \"AB\"");
}

// --force writes uncertain marks as blanks, but a sheet without an ID cannot
// be written at all: with nothing left, that is a refusal, not success.
TEST(PlanScan, ForceWithNothingToWriteIsRefused) {
  SheetCollector c;
  PageReading noId = read("", "ABCDAB");
  noId.fields[0].mark = Mark::Uncertain;
  noId.fields[0].reason = "faint or partial mark on 4";
  c.addPage("scan.png", 1, noId);
  c.addPage("more.png", 1, notAligned());
  c.finish();
  ScanOptions options;
  options.name = "QUIZ";
  options.force = true;
  options.keyLetters = "ABCDAB";
  const ScanPlan plan = planScan(c, {}, options);
  EXPECT_FALSE(plan.answers);
  EXPECT_EQ(plan.refusal,
            "nothing was written: no sheet could be scored without review (fill the answer column of the review list and "
            "run again)");
}

// The readings name a form's questions as its template does; the answer
// file numbers them in order all the same.
TEST(PlanScan, ReadingsKeepTheQuestionsOwnNames) {
  SheetCollector c;
  c.addPage("form.png", 1, read("42", "AB CDA"));
  c.finish();
  ScanOptions options;
  options.name = "FORM";
  options.keyLetters = "ABCDAB";
  options.questionLabels = {"q21", "q22", "q23", "q24", "q25", "q26"};
  const ScanPlan plan = planScan(c, {}, options);
  EXPECT_EQ(plan.readingsCsv, "file,page,id,q21,q22,q23,q24,q25,q26\r\nform.png,1,42,A,B,,C,D,A\r\n");
  ASSERT_TRUE(plan.answers) << plan.refusal;
  EXPECT_EQ(plan.answers->files[0].content, "999000111 ABCDAB\r\n999000222 AAAAAA\r\n42        AB CDA\r\n");
}

}  // namespace
}  // namespace veltrane::paper
