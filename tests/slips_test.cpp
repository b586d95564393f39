// Feedback slips: order, one student's data per slip, wrong-only, escaping,
// and the HTML pages with their mail-merge list.
#include <gtest/gtest.h>

#include <random>

#include "analysis/critical_r.h"
#include "report/slips.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

// Thirty-two students over twenty items; the roster below stops at index 29, so students 30 and 31
// (S1030, S1031) are the IDs it does not know.
constexpr int kStudents = 32, kItems = 20;
// The key repeats ABCDE four times; item c (1-based) is right when the mark equals kKey[c - 1].
const std::string kKey = "ABCDEABCDEABCDEABCDE";

// IDs run S1000 to S1031, all five characters after the S, so no ID contains another; the slip
// test recovers the index as stoi(id.substr(1)) - 1000.
std::string idOf(int i) { return "S" + std::to_string(1000 + i); }
// Index 23 gives "PupilC3x". Every name is eight characters and distinct, so a page search for one
// student's name cannot match another's.
std::string nameOf(int i) { return "Pupil" + std::string(1, static_cast<char>('A' + i / 10)) + std::to_string(i % 10) + "x"; }

// A class of 32 with random answers (fixed seed); the roster knows all but the
// last two, in two sections, listed in neither ID nor name order.
struct ClassFixture {
  ItemAnalysis analysis;
  Roster roster;
  ClassFixture() {
    ItemAnalysisInput in;
    in.title = "Unit 3";
    in.itemCount = kItems;
    in.scored = std::string(kItems, '1');
    in.versionKeys = {kKey};
    // A fixed seed keeps the marks the same on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < kStudents; ++i) {
      std::string marks;
      for (int c = 0; c < kItems; ++c) {
        // Of ten equally likely values, 0 to 5 give the key's letter and 9 a blank. 6 to 8 draw a
        // second number for a letter A to E, which may still match the key; that second draw
        // happens only then, so later marks depend on earlier outcomes.
        const unsigned r = rng() % 10;
        marks += r < 6 ? kKey[static_cast<std::size_t>(c)] : r == 9 ? ' ' : static_cast<char>('A' + rng() % 5);
      }
      in.addStudent(idOf(i), 0, marks);
    }
    in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
    // Both topics name only items 1 to 10 of the 20.
    in.topics = {{"Odd", {1, 3, 5, 7, 9}}, {"Even", {2, 4, 6, 8, 10}}};
    // The slip test compares each answer with analysis.responses, which this keeps.
    in.keepResponses = true;
    analysis = analyseItems(in);
    std::string csv = "id,name,email,section\n";
    // Rows are written from index 29 down to 0, with odd indexes in 7B and even in 7A, so the file
    // is in neither ID nor name order and the sort must come from buildSlips.
    for (int i = kStudents - 3; i >= 0; --i)
      csv += idOf(i) + "," + nameOf(i) + "," + "p" + std::to_string(i) + "@school.test," + (i % 2 ? "7B" : "7A") + "\n";
    roster = parseRoster(csv, "roster.csv");
  }
};

TEST(Slips, OrderBySectionThenNameWithUnknownIdsLast) {
  ClassFixture f;
  const auto slips = buildSlips(f.analysis, &f.roster);
  ASSERT_EQ(slips.size(), static_cast<std::size_t>(kStudents));
  // The bound i + 2 < size checks only adjacent pairs among the first 30 slips, the rostered ones;
  // the two unknown IDs are checked below.
  for (std::size_t i = 1; i + 2 < slips.size(); ++i) {
    const auto& a = slips[i - 1];
    const auto& b = slips[i];
    EXPECT_TRUE(a.section < b.section || (a.section == b.section && a.name < b.name)) << a.id << " before " << b.id;
  }
  EXPECT_EQ(slips[0].section, "7A");
  EXPECT_EQ(slips[kStudents - 2].id, idOf(kStudents - 2));  // unknown, in answer-file order
  EXPECT_EQ(slips[kStudents - 1].id, idOf(kStudents - 1));
  EXPECT_FALSE(slips[kStudents - 1].inRoster);
  EXPECT_TRUE(slips[kStudents - 1].name.empty());
}

TEST(Slips, EachSlipHoldsItsStudentsDataAndNoOneElses) {
  ClassFixture f;
  const auto slips = buildSlips(f.analysis, &f.roster);
  for (const auto& slip : slips) {
    SCOPED_TRACE(slip.id);
    // This relies on analysis.students staying in answer-file order, index i for S(1000 + i).
    const int i = std::stoi(slip.id.substr(1)) - 1000;
    const StudentResult& s = f.analysis.students[static_cast<std::size_t>(i)];
    EXPECT_EQ(slip.raw, s.raw);
    EXPECT_EQ(slip.max, kItems);
    // The class mean is in raw points, so the percent is mean / 20 × 100.
    EXPECT_NEAR(slip.classMeanPercent, f.analysis.test.mean / kItems * 100, 1e-9);
    ASSERT_EQ(slip.questions.size(), static_cast<std::size_t>(kItems));
    int right = 0;
    for (const auto& q : slip.questions) {
      EXPECT_EQ(q.answer, f.analysis.responses[static_cast<std::size_t>(i)].marks[static_cast<std::size_t>(q.item - 1)]);
      EXPECT_EQ(q.key, std::string(1, kKey[static_cast<std::size_t>(q.item - 1)]));
      right += q.right();
    }
    EXPECT_EQ(right, static_cast<int>(s.raw));  // knowledge-only: the score counts the right answers
    ASSERT_EQ(slip.topics.size(), 2u);
    EXPECT_NEAR(*slip.topics[0].percent, s.topicPercent[0], 1e-6);

    const std::string page = slipHtml(slip, "Unit 3");
    EXPECT_NE(page.find(slip.id), std::string::npos);
    // Unknown students have an empty name, so only the rostered ones can be checked for it.
    if (slip.inRoster) {
      EXPECT_NE(page.find(nameOf(i)), std::string::npos);
    }
    for (int other = 0; other < kStudents; ++other) {
      if (other == i) continue;
      EXPECT_EQ(page.find(idOf(other)), std::string::npos) << idOf(other);
      EXPECT_EQ(page.find(nameOf(other)), std::string::npos) << nameOf(other);
    }
  }
}

TEST(Slips, WrongOnlyListsTheQuestionsNotRight) {
  ClassFixture f;
  const auto all = buildSlips(f.analysis, &f.roster);
  // The two lists are compared index by index, so both builds must sort the students the same way.
  const auto wrong = buildSlips(f.analysis, &f.roster, SlipOptions{true});
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::size_t notRight = 0;
    // Blank answers count as not right along with wrong ones.
    for (const auto& q : all[i].questions) notRight += !q.right();
    EXPECT_EQ(wrong[i].questions.size(), notRight);
    for (const auto& q : wrong[i].questions) EXPECT_FALSE(q.right());
  }
}

TEST(Slips, HtmlPagesEscapeAndMailMergeNeutralises) {
  ItemAnalysisInput in;
  in.itemCount = 2;
  in.scored = "11";
  in.versionKeys = {"AB"};
  in.addStudent("1/../x", 0, "AZ");  // several marks on question 2
  // Student 2 gives B for item 1 (key A) and leaves item 2 blank.
  in.addStudent("2", 0, "B ");
  in.criticalR = CriticalRTable::instance().valuesFor(2);
  in.keepResponses = true;
  const ItemAnalysis a = analyseItems(in);
  // The first student's name is markup and its email starts with '=', so both the HTML escaping
  // and the mail-merge quoting are exercised.
  const Roster r = parseRoster("id,name,email\n1/../x,<script>alert(1)</script>,=HYPERLINK(\"x\")\n2,Bo,bo@x.test\n", "r.csv");
  testing::TempFolder dir;
  const auto outcome = writeSlipsHtml(buildSlips(a, &r), "T<1>", dir.path() / "slips");
  ASSERT_TRUE(outcome.errors.empty());
  // Two slip pages plus mail-merge.csv.
  ASSERT_EQ(outcome.written.size(), 3u);
  // Each of the two slashes and two dots in "1/../x" becomes '_', which gives four underscores.
  EXPECT_EQ(outcome.written[0].filename(), "1____x.html");  // no folder walk out of DIR
  const std::string page = dir.readText("slips/1____x.html");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("T&lt;1&gt;"), std::string::npos);
  // The page links to no outside stylesheet.
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_NE(page.find("<td>2</td><td>several marks</td><td>B</td><td>wrong</td>"), std::string::npos) << page;
  // Rows end in CR LF. The email starting with '=' gets a leading apostrophe and is quoted with
  // doubled inner quotes, while the name and title stay as written, since HTML escaping belongs to
  // the pages.
  EXPECT_EQ(dir.readText("slips/mail-merge.csv"),
            "email,name,subject,file\r\n"
            "\"'=HYPERLINK(\"\"x\"\")\",<script>alert(1)</script>,T<1>: your results,1____x.html\r\n"
            "bo@x.test,Bo,T<1>: your results,2.html\r\n");
  const std::string bo = dir.readText("slips/2.html");
  // A blank answer shows "-" with the state "blank", apart from a wrong one.
  EXPECT_NE(bo.find("<td>2</td><td>-</td><td>B</td><td>blank</td>"), std::string::npos) << bo;
  EXPECT_NE(bo.find("<td>1</td><td>B</td><td>A</td><td>wrong</td>"), std::string::npos) << bo;
}

}  // namespace
}  // namespace veltrane
