/*
 * Lays out the level-of-thinking page as plain text. It writes a centred header, then the item
 * lines of the topic tables recut into 26-character group pieces. It closes with either the
 * summary block or the two score tables, as page.summaryBlock selects. writeLevelPage builds the
 * topic tables once and bundles them with the run, the page and stage 0's statistics in a
 * PageSource that every writer reads. Columns are placed with TextWriter tabs and 75-dash rules.
 */
#include "report/level_page.h"

#include <algorithm>

#include "core/text.h"
#include "report/topic_files.h"

namespace veltrane {

namespace {

constexpr int kRule = 75;
// The spaces belong to the topic, so the headings read "... BY  LOT " with two spaces before it.
constexpr const char* kGroupingTopic = " LOT ";

// Tab position of a centred heading: (76 - length) / 2 - correction, half to even.
int centredTab(std::size_t length, double correction) {
  // Length 40 with no correction gives tab 18. Length 41 gives 17.5, which rounds to the even 18,
  // and length 43 gives 16.5, which rounds to 16.
  return roundHalfEven((76.0 - static_cast<double>(length)) / 2.0 - correction);
}

// The S form of an average PBR: the value itself (not its size) against the
// critical values, so that a negative average shows " - ".
std::string averageClassForm(float value, const std::array<double, 6>& criticalR) {
  const char* forms[] = {" A ", " B ", " C ", " D ", " E "};
  // Levels are checked from 5 down to 1, so the first critical value reached picks the form:
  // criticalR[5] gives " A " and criticalR[1] gives " E ". Entry 0 is not used here.
  for (int level = 5; level >= 1; --level)
    if (value >= static_cast<float>(criticalR[static_cast<std::size_t>(level)])) return forms[5 - level];
  return " - ";
}

// What the page needs besides the model: the stage-0 statistics and the
// work files' lines as this run makes them.
struct PageSource {
  const RunResults& results;
  const LevelPage& page;
  const ItemScoreSummary& itemSummary;
  const TestStatistics& test;
  TopicTables tables;
};

const GroupStatistics& groupOf(const PageSource& src, int g) {
  return src.page.groups[static_cast<std::size_t>(g - 1)].statistics;
}

void writeSummaryBlock(const PageSource& src, TextWriter& out) {
  const RunResults& run = src.results;
  const std::string head = lineOr(src.tables.questions, 0);
  // Each field keeps its width even when the work file lacks it.
  auto field = [&head](int column) { return padRight(mid(head, column, 3), 3); };
  // A 3-character field plus 23 spaces (22 after the % sign) advances 26 columns, one group width.
  const std::string gap23 = repeat(' ', 23), gap22 = repeat(' ', 22);

  out.write("COUNT   " + field(9) + gap23 + field(35) + gap23 + field(61));
  out.tab(70);
  out.writeLine(format(run.stages[0].itemCount, "@@@"));

  out.write("AVERAGE " + field(1) + "%" + gap22 + field(27) + "%" + gap22 + field(53) + "%");
  out.tab(70);
  // Adding 0.5 before wholePart rounds the mean percent to a whole number, e.g. 84.6 becomes 85.
  out.writeLine(format(wholePart(src.itemSummary.meanPercent + 0.5f), "@@@") + "%");
  out.dashes(kRule);

  out.write(run.scoringMode == ScoringMode::KnowledgeAndJudgment ? "ALPHA" : "KR20 ");
  out.tab(10);
  out.write(format(groupOf(src, 1).reliability, "0.0#"));
  out.tab(36);
  out.write(format(groupOf(src, 2).reliability, "0.0#"));
  out.tab(62);
  out.write(format(groupOf(src, 3).reliability, "0.0#"));
  out.tab(70);
  out.writeLine(format(src.test.reliability, "0.0#"));
  out.dashes(kRule);

  out.write("AVE PBR  " + format(groupOf(src, 1).averagePbr, "0.0#"));
  out.tab(36);
  out.write(format(groupOf(src, 2).averagePbr, "0.0#"));
  out.tab(62);
  out.write(format(groupOf(src, 3).averagePbr, "0.0#"));
  out.tab(70);
  out.writeLine(format(src.test.averagePbr, "0.0#"));

  const auto& r = run.criticalR;
  out.write("S        " + averageClassForm(groupOf(src, 1).averagePbr, r));
  out.tab(36);
  out.write(averageClassForm(groupOf(src, 2).averagePbr, r));
  out.tab(62);
  out.write(averageClassForm(groupOf(src, 3).averagePbr, r));
  out.tab(70);
  out.writeLine(averageClassForm(src.test.averagePbr, r));
  out.dashes(kRule);

  for (const auto& line : levelPageLegend(run.scoringMode)) out.writeLine(line);
}

void writeScoreTable(const PageSource& src, TextWriter& out, const std::string& heading, const char* tableName,
                     const std::vector<std::string>& lines) {
  const std::string& title = src.results.title;
  out.tab(centredTab(heading.size(), 0.0));
  out.writeLine(heading);
  // The title line is pulled 8 further left, about half of the 16 characters that its "  [TS TABLE
  // 4.x]" suffix adds.
  out.tab(centredTab(title.size(), 8.0));
  out.writeLine(title + "  [" + tableName + "]");
  out.dashes(kRule);
  for (std::size_t i = 1; i < lines.size(); ++i) out.writeLine(lines[i]);
  out.dashes(kRule);
  out.writeLine(lineOr(lines, 0));
  out.dashes(kRule);
}

void writeScoreTables(const PageSource& src, TextWriter& out) {
  writeScoreTable(src, out, "QUESTION SCORES BY " + std::string(kGroupingTopic), "TS TABLE 4.2", src.tables.questions);
  out.pageFeed();
  writeScoreTable(src, out, "STUDENT SCORES BY " + std::string(kGroupingTopic), "TS TABLE 4.3", src.tables.students);

  const int n = src.results.studentCount;
  std::string sdLine, semLine;
  for (int g = 1; g <= 3; ++g) {
    const float sd = groupOf(src, g).sd;
    // The group's SD as a percent of the student count, rounded: SD 3.2 with 40 students gives 8.
    // No students gives 0 instead of dividing.
    const long sdPercent = n > 0 ? wholePart(sd * 100.0f / static_cast<float>(n) + 0.5f) : 0;
    sdLine += format(sdPercent, "@@@") + format(wholePart(sd + 0.5f), " @@@") + "    (SD)" + repeat(' ', 11);
    semLine += "SEM = " + format(groupOf(src, g).sem, "##0.0") + "  KR20 = " +
               format(groupOf(src, g).reliability, "0.0#") + "   ";
  }
  out.writeLine(sdLine);
  out.writeLine(semLine);
  out.dashes(kRule);
  // Five blank lines end the page. The profiles strip them when they reuse these tables.
  for (int i = 0; i < 5; ++i) out.endLine();
}

}  // namespace

std::vector<std::string> levelPageLegend(ScoringMode mode) {
  return {
      "S        Discrimination by Level of Significance (A = 1% Very Best,",
      "         B = 5% Best, C = 10% Good, D = 20% Fair, E = 50% Poor) based",
      "         on the entire test, not recalculated within each count.",
      "N        Negative discrimination.",
      mode == ScoringMode::KnowledgeAndJudgment
          ? "ALPHA    Cronbach's coefficient alpha, an estimate of test reliability."
          : "KR20     Kuder-Richardson 20, an estimate of test reliability.",
      "PBR      The Point Biserial R estimates item discrimination ability.",
      "OB/EX    Observed and expected by chance number of discriminating items.",
  };
}

void writeLevelPage(const RunResults& run, TextWriter& out) {
  const OptionSettings& options = run.options;
  const StageResults& stage0 = run.stages[0];
  const LevelPage& page = *run.levelPage;
  const ItemListContext listContext{run.studentCount, run.scoringMode, run.criticalR, options.discrimLevelCode};
  const PageSource src{run, page, *stage0.itemSummary, *stage0.test, topicTables(page, listContext)};
  const int n = run.studentCount;

  // The page header.
  out.writeLine("                TEST PERFORMANCE PROFILE - BY PERCENT RIGHT");
  const std::string versions =
      run.answerFileCount == 1 ? std::string("1 Version  ") : numText(run.answerFileCount) + " Versions  ";
  out.tab(centredTab(run.title.size(), 15.0));
  out.writeLine(versions + run.title + "  [TABLE 4.1a]");
  static const char* const kDiscrimination[] = {"   Discrimination = 1-5%", "   Discrimination = 1-10%",
                                                "   Discrimination = 1-20%", "   Discrimination = 1-50%"};
  // Codes outside 0 to 3 take the nearest text: a negative code shows 1-5% and a code above 3
  // shows 1-50%.
  const int levelCodeIndex = std::clamp(options.discrimLevelCode, 0, 3);
  out.tab(3);
  out.writeLine(numText(stage0.itemCount) + " Questions by" + numText(n) + " Students" + "    Mastery =" +
                numText(options.masteryPercent) + "%" + kDiscrimination[levelCodeIndex]);
  out.dashes(kRule);
  out.writeLine("    MASTERY and EASY             UNFINISHED              DISCRIMINATING");

  const std::vector<std::string>& itemLines = src.tables.items;
  out.writeLine(lineOr(itemLines, 4));
  out.writeLine("PCT RAW ITEM S  COMMENT   PCT RAW ITEM S  COMMENT   PCT RAW ITEM S  COMMENT");
  out.dashes(kRule);
  for (std::size_t i = 5; i < itemLines.size(); ++i) {
    const std::string& line = itemLines[i];
    std::string row;
    // Each group piece keeps its columns 1–11, 12–13 and 17–24, joined into 26 characters. Columns
    // 14–16 and everything past 24 are dropped.
    for (int o = 0; o <= 52; o += kColumnWidth)
      row += mid(line, o + 1, 11) + " " + mid(line, o + 12, 2) + "   " + mid(line, o + 17, 8) + " ";
    out.writeLine(row);
  }
  out.dashes(kRule);

  // Only one of the two closings is written. The profiles tell them apart by whether an "S   "
  // line follows the items.
  if (page.summaryBlock)
    writeSummaryBlock(src, out);
  else
    writeScoreTables(src, out);
}

}  // namespace veltrane
