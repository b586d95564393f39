// Whole reports of practice test 206 through the Process command: which
// tables stand where, page feeds, CR LF line ends, in both optimisation modes,
// both scoring modes and every page setting.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text_writer.h"
#include "run/process.h"
#include "temp_folder.h"
#include "scripted_ui.h"

namespace veltrane {
namespace {

// Climbs two levels above VELTRANE_TEST_DATA and then into "demo". For example, /x/tests/data
// becomes /x/demo/206A.ANS.
std::filesystem::path demoFile(const std::string& name) {
  return std::filesystem::path(VELTRANE_TEST_DATA).parent_path().parent_path() / "demo" / name;
}

// Each case supplies three option strings and the key choice. It also lists the markers expected
// in the report. The name becomes the test's suffix.
struct ReportCase {
  const char* name;
  const char* optimize;
  const char* page1Dis;
  const char* pages1234;
  bool judgmentKey;  // 999001111 instead of 999000111
  // Markers in report order; "FF" stands for a page-feed line.
  std::vector<std::string> shape;
};

class ReportShape : public ::testing::TestWithParam<ReportCase> {};

// Writes the demo answer file into a fresh folder and runs the Process command on it with fixed
// options. The finished report is then checked three ways: its line ends, its leftover files, and
// the order of its table and page-feed markers.
TEST_P(ReportShape, TablesAndPageFeedsStandInOrder) {
  const auto& c = GetParam();
  testing::TempFolder dir;
  std::vector<std::string> answer;
  ASSERT_TRUE(readTextLines(demoFile("206A.ANS"), answer));
  // rfind(…, 0) == 0 is a prefix test. Only lines starting with the nine-character key code get
  // the judgment code in its place.
  for (auto& line : answer)
    if (c.judgmentKey && line.rfind("999000111", 0) == 0) line.replace(0, 9, "999001111");
  dir.writeLines("ANSWERS/206A.ANS", answer);
  // The report and its working files are written under RESULTS, so the folder must exist before
  // the run.
  std::filesystem::create_directories(dir.path() / "RESULTS");

  AnalysisRun run;
  OptionSettings options = defaultOptionSettings();
  options.optimize = c.optimize;
  options.page1Dis = c.page1Dis;
  options.pages1234 = c.pages1234;
  // The options decide the estimate over the key line unless they say "Answ".
  options.advAnaly = c.judgmentKey ? "Co a" : "KR20";
  AppFolder folder(dir.path());
  ScriptedUi ui;
  Context ctx{run, options, folder, ui};
  // A fixed time and date keep the report's text from depending on when the test runs.
  ctx.clock.fixedTime = "9:05:07 AM";
  ctx.clock.fixedDate = "12/13/2026";
  bool unkept = false;
  ProcessOutcome outcome = processCommand(ctx, ProcessRequest{{"206A.ANS"}, ""}, unkept);
  ASSERT_TRUE(outcome.ran);
  // The streamed message is evaluated only when the check fails. So front() is read only when
  // there is a message.
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().title << ": " << ui.messages.front().text;

  const std::string text = testing::TempFolder::readFile(outcome.report);
  ASSERT_FALSE(text.empty());
  // CR LF throughout: no bare LF, no bare CR, and the file ends with a line end.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    }
    if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
    }
  }
  // The last two bytes must be the line end, so the final line is terminated too.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // No leftover working files.
  EXPECT_FALSE(dir.exists("RESULTS/RDXTemp.txt"));
  EXPECT_FALSE(dir.exists("RESULTS/Table41a.txt"));

  std::vector<std::string> lines;
  ASSERT_TRUE(readTextLines(outcome.report, lines));
  std::vector<std::string> seen;
  for (const auto& line : lines) {
    // A page feed sits alone on its line once line ends are stripped. It is recorded as "FF" and
    // never matched against the markers.
    if (line == "\f") {
      seen.push_back("FF");
      continue;
    }
    // Markers are tested in this fixed order. A line holding several of them adds them in list
    // order, not in text order.
    for (const char* marker : {"[TABLE R1]", "[TABLE R2a]", "[TABLE R2b]", "[TABLE R3]", "[TABLE R4]", "[TABLE D1]",
                               "[TABLE D2a]", "[TABLE D2b]", "[TABLE D3]", "[TABLE D4]"})
      if (line.find(marker) != std::string::npos) seen.push_back(marker);
    // The two profile headings tell the percent-right ordering of table D1 from the
    // question-number ordering.
    if (line.find("TEST PERFORMANCE PROFILE - BY PERCENT RIGHT") != std::string::npos) seen.push_back("D1%");
    if (line.find("TEST PERFORMANCE PROFILE - BY QUESTION NUMBER") != std::string::npos) seen.push_back("D1#");
  }
  // The whole sequence must match exactly: count, order and page feeds.
  EXPECT_EQ(seen, c.shape);

  // The statistics line of the reliability estimate names the scoring mode.
  const bool hasAlphaLine17 =
      std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("ALPHA:", 0) == 0; });
  const bool hasKr20Line =
      std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("KR20: ", 0) == 0; });
  // With page setting "1" the statistics lines are not checked.
  if (std::string(c.pages1234) != "1") {
    EXPECT_TRUE(hasAlphaLine17);
    // A KR20 line appears exactly when the key is not the judgment key.
    EXPECT_EQ(hasKr20Line, !c.judgmentKey);
  }
}

// The full reliability shape, shared by the plain case and the judgment-key case.
const std::vector<std::string> kRelAll = {"[TABLE R1]", "FF", "[TABLE R2a]", "[TABLE R2b]", "FF",
                                          "[TABLE R3]", "FF", "[TABLE R4]"};
// The full discrimination shape for ordering by item number, shared by the plain case and the
// judgment-key case.
const std::vector<std::string> kDisAll = {"D1#", "[TABLE D1]", "FF", "[TABLE D2a]", "[TABLE D2b]", "FF",
                                          "[TABLE D3]", "FF", "[TABLE D4]"};

// Each case name becomes a test suffix, for example
// Demo206/ReportShape.TablesAndPageFeedsStandInOrder/ReliabilityPageOne.
INSTANTIATE_TEST_SUITE_P(
    Demo206, ReportShape,
    ::testing::Values(
        ReportCase{"ReliabilityAllPages", "Reliability", "By Item Number", "All 4", false, kRelAll},
        ReportCase{"ReliabilityJudgment", "Reliability", "By Item Number", "All 4", true, kRelAll},
        ReportCase{"ReliabilityPageFour", "Reliability", "By Item Number", "1 and 4", false,
                   {"[TABLE R1]", "FF", "[TABLE R4]"}},
        ReportCase{"ReliabilityPageOne", "Reliability", "By Item Number", "1", false, {"[TABLE R1]"}},
        ReportCase{"DiscriminationByNumber", "Discrimination", "By Item Number", "All 4", false, kDisAll},
        ReportCase{"DiscriminationJudgment", "Discrimination", "By Item Number", "All 4", true, kDisAll},
        ReportCase{"DiscriminationByDifficulty", "Discrimination", "By Item Difficulty", "All 4", false,
                   {"D1%", "[TABLE D1]", "FF", "[TABLE D2a]", "[TABLE D2b]", "FF", "[TABLE D3]", "FF",
                    "[TABLE D4]"}},
        ReportCase{"DiscriminationBoth", "Discrimination", "Both", "All 4", false,
                   {"D1%", "[TABLE D1]", "FF", "D1#", "[TABLE D1]", "FF", "[TABLE D2a]", "[TABLE D2b]", "FF",
                    "[TABLE D3]", "FF", "[TABLE D4]"}},
        ReportCase{"DiscriminationBothPageOne", "Discrimination", "Both", "1", false,
                   {"D1%", "[TABLE D1]", "FF", "D1#", "[TABLE D1]"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrane
