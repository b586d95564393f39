// `veltrane slips` as a teacher runs it for the PDF: a class of 36 through
// `veltrane`, which starts veltrane-paper; the text read back with pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>

#include "command_runner.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

#ifdef VELTRANE_PAPER_PDF

using testing::runCommand;
using testing::TempFolder;

// Both counts divide evenly by 4 and by 2, so the several-to-a-sheet test expects exactly 9 and 18
// sheets; the roster holds kStudents - 2 of the pupils.
constexpr int kStudents = 36, kItems = 24;
const std::string kVeltrane = VELTRANE_BINARY;
// The marks a slip prints beside each question: a tick for right, a cross for wrong, an en dash
// for blank; the wrong-only test counts these as whitespace-separated tokens.
const std::string kCheck = "\u2713", kCross = "\u2717", kDash = "\u2013";

// answers holds one letter per question, with ' ' for a blank; inRoster is false only for the last
// two pupils.
struct Pupil {
  std::string id, name, section, answers;
  bool inRoster = true;
};

// Formats the way the expected slip text is built, with printf rounding: fixed(62.5, 1) gives
// "62.5" and fixed(62.5, 0) gives "62".
std::string fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Splitting on whitespace lets the checks ignore the column spacing that pdftotext -layout puts
// between words.
std::vector<std::string> tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

// True when run appears as consecutive tokens, for example {"3", "B", "E", cross} for a question
// row.
bool holdsRun(const std::vector<std::string>& t, const std::vector<std::string>& run) {
  return std::search(t.begin(), t.end(), run.begin(), run.end()) != t.end();
}

// A class of 36 (fixed seed), 24 questions, three topics of twelve; the
// roster (listed shuffled) lacks the last two IDs.
struct SlipClass {
  TempFolder dir;
  std::string key;
  std::vector<Pupil> pupils;
  std::vector<std::pair<std::string, std::vector<int>>> topics = {{"Early", {}}, {"Late", {}}, {"Odd", {}}};

  SlipClass() {
    // Key letter 'A' + (q * 7) % 5: q = 0 gives A, q = 1 gives C, q = 2 gives E and q = 3 gives B.
    for (int q = 0; q < kItems; ++q) key += static_cast<char>('A' + (q * 7) % 5);
    // The fixed seed keeps the answers and the roster shuffle the same on every run, so expected
    // pages can be recomputed.
    std::mt19937 rng(11);
    std::vector<std::string> lines = {"999000111 " + key};
    for (int i = 0; i < kStudents; ++i) {
      Pupil p;
      p.id = "S" + std::to_string(40100 + i * 7);
      p.name = "Pupil " + std::string{static_cast<char>('A' + i / 6), static_cast<char>('a' + i % 6)} + "x";
      p.section = i % 3 == 0 ? "9B" : "9A";
      p.inRoster = i < kStudents - 2;
      for (int q = 0; q < kItems; ++q) {
        // Six draws in ten copy the key and a draw of 9 leaves a blank; draws 6 to 8 take a second
        // random letter, which may still match the key. The second rng() call happens only on that
        // branch, so the answers depend on the draw order.
        const unsigned r = rng() % 10;
        p.answers += r < 6 ? key[static_cast<std::size_t>(q)] : r == 9 ? ' ' : static_cast<char>('A' + rng() % 5);
      }
      // The ID is padded to ten columns before the answers: "S40100" takes six characters and four
      // spaces.
      lines.push_back(p.id + std::string(10 - p.id.size(), ' ') + p.answers);
      pupils.push_back(p);
    }
    dir.writeLines("ANSWERS/Quiz.ANS", lines);
    std::string roster = "id,name,email,section\n";
    // The last two pupils are left out of the roster, and the listing is shuffled so that roster
    // file order never matches slip order.
    std::vector<Pupil> shuffled(pupils.begin(), pupils.end() - 2);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const Pupil& p : shuffled) roster += p.id + "," + p.name + ",x" + p.id + "@school.test," + p.section + "\n";
    dir.writeText("roster.csv", roster);
    std::string topicCsv = "item,topic\n";
    for (int q = 1; q <= kItems; ++q) {
      // Items 1-12 are Early and 13-24 are Late; the odd items are also in Odd, so one item counts
      // in two topics. Item numbers here are 1-based.
      topics[q <= 12 ? 0 : 1].second.push_back(q);
      topicCsv += std::to_string(q) + "," + (q <= 12 ? "Early" : "Late") + "\n";
      if (q % 2 == 1) {
        topics[2].second.push_back(q);
        topicCsv += std::to_string(q) + ",Odd\n";
      }
    }
    dir.writeText("ANSWERS/Quiz.topics.csv", topicCsv);
  }

  // A blank ' ' never equals a key letter, so it scores as wrong.
  int raw(const Pupil& p) const {
    int n = 0;
    for (int q = 0; q < kItems; ++q) n += p.answers[static_cast<std::size_t>(q)] == key[static_cast<std::size_t>(q)];
    return n;
  }
  // Roster students by section then name, the others after them in file order.
  std::vector<const Pupil*> slipOrder() const {
    std::vector<const Pupil*> order;
    for (const Pupil& p : pupils) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const Pupil* a, const Pupil* b) {
      // Roster pupils sort first. Two non-roster pupils compare equal, so stable_sort keeps their
      // file order; roster pupils sort by section then name, with "9A" before "9B".
      if (a->inRoster != b->inRoster) return a->inRoster;
      if (!a->inRoster) return false;
      return std::tie(a->section, a->name) < std::tie(b->section, b->name);
    });
    return order;
  }
  testing::CommandResult slips(const std::string& options) const {
    return runCommand("cd '" + dir.path().string() + "' && '" + kVeltrane + "' slips " + options + " Quiz.ANS", dir);
  }
  std::vector<std::string> pages(const std::string& pdf) const {
    // With "-", pdftotext writes to stdout and ends each page with a form feed; the empty piece
    // after the last one is dropped.
    const auto text = runCommand("pdftotext -layout '" + (dir.path() / pdf).string() + "' -", dir);
    EXPECT_EQ(text.status, 0) << text.err;
    std::vector<std::string> result;
    std::istringstream in(text.out);
    for (std::string page; std::getline(in, page, '\f');)
      if (!page.empty()) result.push_back(page);
    return result;
  }
};

TEST(SlipsPdf, OnePagePerStudentInRosterOrderHoldingOnlyTheirData) {
  const SlipClass c;
  const auto r = c.slips("");
  ASSERT_EQ(r.status, 0) << r.err;
  // On success the default output path goes to stdout with a newline.
  EXPECT_EQ(r.out, (c.dir.path() / "RESULTS" / "Quiz-slips.pdf").string() + "\n");
  EXPECT_NE(r.err.find("2 students not in roster.csv"), std::string::npos) << r.err;
  // The two unlisted IDs are expected together in file order, separated by one space.
  EXPECT_NE(r.err.find(c.pupils[kStudents - 2].id + " " + c.pupils[kStudents - 1].id), std::string::npos) << r.err;

  const auto pages = c.pages("RESULTS/Quiz-slips.pdf");
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(kStudents));
  const auto order = c.slipOrder();
  double classRaw = 0;
  for (const Pupil& p : c.pupils) classRaw += c.raw(p);
  // The class mean covers all 36 pupils, roster or not, as a percentage of every item with one
  // decimal.
  const std::string classMean = "Class mean " + fixed(classRaw / kStudents / kItems * 100, 1) + " %";

  for (std::size_t page = 0; page < pages.size(); ++page) {
    const Pupil& p = *order[page];
    const std::string& text = pages[page];
    SCOPED_TRACE("page " + std::to_string(page + 1) + ", " + p.id);
    // A pupil missing from the roster gets "(not in the roster)" where the name would be.
    EXPECT_NE(text.find(p.inRoster ? p.name : "(not in the roster)"), std::string::npos);
    EXPECT_NE(text.find("ID " + p.id), std::string::npos);
    EXPECT_NE(text.find(classMean), std::string::npos);
    // No other student's ID or name.
    for (const Pupil& other : c.pupils)
      if (&other != &p) {
        // Every ID and every name has the same length, so one can never sit inside another and
        // these substring checks cannot match by accident.
        EXPECT_EQ(text.find(other.id), std::string::npos) << other.id;
        EXPECT_EQ(text.find(other.name), std::string::npos) << other.name;
      }
  }

  // One slip in full: score, topics, and every question with its mark.
  const Pupil& p = *order[5];
  // Slip 6 in order is a roster pupil, since the 34 roster pupils come first.
  const std::string& text = pages[5];
  const auto t = tokens(text);
  EXPECT_NE(text.find("Section " + p.section), std::string::npos);
  EXPECT_NE(text.find("Score " + std::to_string(c.raw(p)) + " of 24 (" + fixed(c.raw(p) * 100.0 / kItems, 1) + " %)"),
            std::string::npos)
      << text;
  for (const auto& [topic, items] : c.topics) {
    int right = 0;
    for (int q : items) right += p.answers[static_cast<std::size_t>(q - 1)] == c.key[static_cast<std::size_t>(q - 1)];
    // Topic shares are printed with no decimals: 7 of 12 gives "58".
    EXPECT_TRUE(holdsRun(t, {topic, fixed(right * 100.0 / static_cast<double>(items.size()), 0), "%"})) << topic;
  }
  for (int q = 0; q < kItems; ++q) {
    const char a = p.answers[static_cast<std::size_t>(q)], k = c.key[static_cast<std::size_t>(q)];
    const std::string mark = a == k ? kCheck : a == ' ' ? kDash : kCross;
    // A blank shows "-" in the answer column and the en dash as its mark.
    EXPECT_TRUE(holdsRun(t, {std::to_string(q + 1), a == ' ' ? "-" : std::string(1, a), std::string(1, k), mark}))
        << "question " << q + 1 << "\n" << text;
  }
}

TEST(SlipsPdf, WrongOnlyOnLetterPaperToAChosenFile) {
  const SlipClass c;
  const auto r = c.slips("--wrong-only --paper letter --out mine/wrong.pdf");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto info = runCommand("pdfinfo '" + (c.dir.path() / "mine/wrong.pdf").string() + "'", c.dir);
  EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;
  // With --out, the default RESULTS file is not written.
  EXPECT_FALSE(c.dir.exists("RESULTS/Quiz-slips.pdf"));
  const auto pages = c.pages("mine/wrong.pdf");
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(kStudents));
  const auto order = c.slipOrder();
  for (std::size_t page = 0; page < pages.size(); ++page) {
    const auto t = tokens(pages[page]);
    const auto marks = [&](const std::string& m) { return std::count(t.begin(), t.end(), m); };
    const Pupil& p = *order[page];
    const long blanks = static_cast<long>(std::count(p.answers.begin(), p.answers.end(), ' '));
    EXPECT_EQ(marks(kCheck), 0);
    // Wrong-only slips list every wrong or blank question and no right one: crosses plus dashes
    // make up the questions not scored.
    EXPECT_EQ(marks(kCross) + marks(kDash), kItems - c.raw(p)) << p.id;
    EXPECT_EQ(marks(kDash), blanks) << p.id;
  }
}

TEST(SlipsPdf, UnwritableTargetIsReportedAndBadPaperRefused) {
  const SlipClass c;
  // A plain file named afile makes afile/slips.pdf impossible to create. The run must fail with
  // status 1 and leave that file as it was; bad options give status 2.
  c.dir.writeText("afile", "x");
  const auto r = c.slips("--out afile/slips.pdf");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("afile/slips.pdf: cannot be written"), std::string::npos) << r.err;
  EXPECT_EQ(c.dir.readText("afile"), "x");
  const auto bad = c.slips("--paper a5");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--paper: a4 or letter, not 'a5'"), std::string::npos) << bad.err;
  const auto three = c.slips("--per-page 3");
  EXPECT_EQ(three.status, 2);
  EXPECT_NE(three.err.find("--per-page: 1, 2 or 4, not '3'"), std::string::npos) << three.err;
}

// Four slips to a sheet: 36 students on 9 sheets, each holding the next four
// in slip order and no one else; two to a sheet: 18.
TEST(SlipsPdf, SeveralSlipsToASheet) {
  const SlipClass c;
  const auto order = c.slipOrder();
  for (const int perPage : {4, 2}) {
    SCOPED_TRACE(std::to_string(perPage) + " to a sheet");
    const auto r = c.slips("--per-page " + std::to_string(perPage) + " --out " + std::to_string(perPage) + ".pdf");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto pages = c.pages(std::to_string(perPage) + ".pdf");
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(kStudents / perPage));
    // Each ID appears on exactly one sheet, i / perPage: the sixth pupil (i = 5) at four to a
    // sheet is on the second sheet.
    for (std::size_t i = 0; i < order.size(); ++i)
      for (std::size_t page = 0; page < pages.size(); ++page)
        EXPECT_EQ(pages[page].find("ID " + order[i]->id) != std::string::npos,
                  page == i / static_cast<std::size_t>(perPage))
            << order[i]->id << " on sheet " << page + 1;
  }
}

#endif

}  // namespace
}  // namespace veltrane
