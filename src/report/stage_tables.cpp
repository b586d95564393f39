/*
 * Draws the fixed-width text pages of the six simulated stages: students and grades by stage,
 * items by stage, and the statistics of each stage. The Tables helper builds each of the 22
 * statistics lines once, in its constructor, by joining one 9-character summaryCell per stage. The
 * pages then read those lines back, including the stage-0 item count that their headings use.
 * Reliability mode selects the R table names and headings; discrimination mode selects the D ones.
 * writeSixStageTables constructs Tables only after the "1" check, so no cell is computed when no
 * page is written.
 */
#include "report/stage_tables.h"

#include <algorithm>
#include <optional>

#include "analysis/critical_r.h"
#include "analysis/grades.h"

#include "core/text_writer.h"
#include "core/text.h"

namespace veltrane {

namespace {

// Nine characters, like every stage cell: a dash and eight blanks. It stands for a grade that a
// stage did not reach, or for an empty stage on the item page.
constexpr const char* kEmptyGradeCell = "-        ";
constexpr int kSummaryLineCount = 22;

std::string valueCell(float value) { return format(value, "    000.0"); }
// Four blanks before the three-decimal text, the same width that signedCell keeps for positive
// values.
std::string numberCell(float value) { return "    " + format(value, "0.000"); }
// Skewness and kurtosis: one blank less in front of a negative value, so that
// the digits stay in place.
std::string signedCell(float value) {
  const std::string text = format(value, "0.000");
  return (startsWith(text, "-") ? "   " : "    ") + text;
}
// A reliability figure in (0, 1] is shown, anything else is the dash cell.
std::string reliabilityCell(float value) { return value > 1.0f || value <= 0.0f ? kDashCell : numberCell(value); }
template <typename T, typename F>
std::string optionalCell(const std::optional<T>& value, F cell) {
  // A missing value prints the dash cell, and `cell` is not called.
  return value ? cell(*value) : std::string(kDashCell);
}

}  // namespace

std::string summaryCell(const RunResults& results, const StageResults& stage, int line) {
  const ScoreSummary& s = stage.scores;
  switch (line) {
    case 1: return format(s.studentCount, "    @@@  ");
    case 2: return valueCell(s.mean);
    case 3: return valueCell(s.meanPercent);
    case 4: return optionalCell(s.sd, valueCell);
    case 5: return optionalCell(s.sdPercent, valueCell);
    case 6: return optionalCell(s.skewness, signedCell);
    case 7: return optionalCell(s.kurtosis, signedCell);
    default: break;
  }
  if (line <= 14) {
    if (!stage.itemSummary) return "";
    const ItemScoreSummary& m = *stage.itemSummary;
    switch (line) {
      case 8: return format(m.itemCount, "    @@@  ");
      case 9: return valueCell(m.mean);
      case 10: return valueCell(m.meanPercent);
      case 11: return optionalCell(m.sd, valueCell);
      case 12: return optionalCell(m.sdPercent, valueCell);
      case 13: return optionalCell(m.skewness, signedCell);
      default: return optionalCell(m.kurtosis, signedCell);
    }
  }
  if (!stage.test) return "";
  const TestStatistics& t = *stage.test;
  // An average point-biserial outside [-1, 1] hides both the PBR and the SIG line. So does NaN,
  // because it fails both comparisons.
  const bool pbrShown = t.averagePbr <= 1.0f && t.averagePbr >= -1.0f;
  const auto semCell = [](float value) { return "    " + format(value, "00.00"); };
  switch (line) {
    case 15: return pbrShown ? numberCell(t.averagePbr) : kDashCell;
    case 16: return pbrShown ? sigCell(t.averagePbr, results.criticalR) : kDashCell;
    case 17: return reliabilityCell(t.reliability);
    case 18: return reliabilityCell(t.reliabilityAt50);
    case 19: return reliabilityCell(t.reliabilityAt100);
    case 20:
      if (results.scoringMode == ScoringMode::KnowledgeAndJudgment) return "";
      return t.alpha > 1.0f || t.alpha < 0.0f ? kDashCell : numberCell(t.alpha);
    case 21: return optionalCell(t.sem, semCell);
    default: return optionalCell(t.semPercent, semCell);
  }
}

namespace {

std::string countCell(int count) {
  // Examples: 0 gives the empty cell, 3 gives "XXX" padded to nine characters, and 12 gives
  // "XX012XX" followed by two blanks.
  if (count == 0) return kEmptyGradeCell;
  if (count <= 7) return padRight(repeat('X', count), 9);
  return "XX" + format(count, "000") + "XX  ";
}

// The count of grade row `row` in a stage, when the stage reached it.
std::optional<int> gradeCount(const StageResults& stage, int row) {
  if (stage.empty || !stage.grades) return std::nullopt;
  // counts begins at grade row firstRow. With firstRow 2, row 3 reads counts[1], and rows 0 and 1
  // have no count.
  const int at = row - stage.grades->firstRow;
  if (at < 0 || at >= static_cast<int>(stage.grades->counts.size())) return std::nullopt;
  return stage.grades->counts[static_cast<std::size_t>(at)];
}

struct Tables {
  const RunResults& results;
  TextWriter& out;
  bool reliability;
  // Indexed by line number 1 to 22; slot 0 is unused.
  std::array<std::string, kSummaryLineCount + 1> summaryLines;  // 1..22

  explicit Tables(const RunResults& r, TextWriter& o) : results(r), out(o), reliability(r.options.reliabilityMode()) {
    // Each line gets one cell per stage, in stage order. An empty stage adds the dash cell, and
    // summaryCell is not called for it.
    for (int line = 1; line <= kSummaryLineCount; ++line)
      for (const StageResults& stage : results.stages)
        summaryLines[static_cast<std::size_t>(line)] += stage.empty ? kDashCell : summaryCell(results, stage, line);
  }

  std::string summary(int line) const { return summaryLines[static_cast<std::size_t>(line)]; }
  // The stage-0 item count as four characters (columns 4-7 of the ITEMS line).
  std::string stage0Count() const { return mid(summary(8), 4, 4); }
  // "2a" becomes "R2a" in reliability mode and "D2a" in discrimination mode.
  std::string tableName(const char* suffix) const { return std::string(reliability ? "R" : "D") + suffix; }

  // The line of item `item` on the item page: stage 0's percent right and
  // letter, then each later stage's letter while the item is in the test.
  std::string itemLine(int item) const {
    const auto at = static_cast<std::size_t>(item);
    // Only an included value of exactly 1 counts as scored.
    auto scored = [&](const StageResults& stage) { return at < stage.items.size() && stage.items[at].included == 1; };
    const StageResults& stage0 = results.stages[0];
    if (stage0.empty || !scored(stage0)) return "";
    std::string line = format(stage0.items[at].percentRight, "    @@@   ") + format(stage0.items[at].letter, "     @        ");
    for (int s = 1; s <= 5; ++s) {
      const StageResults& stage = results.stages[static_cast<std::size_t>(s)];
      if (stage.empty) {
        // An empty stage fills its column with the empty cell only when marksItemLines is set. A
        // stage that does not score the item adds nothing to the line.
        if (stage.marksItemLines) line += kEmptyGradeCell;
      } else if (scored(stage)) {
        line += format(stage.items[at].letter, "@        ");
      }
    }
    return line;
  }

  void modeWord(int reliabilityTab, int discriminationTab) {
    out.tab(reliability ? reliabilityTab : discriminationTab);
    out.writeLine(reliability ? "OPTIMIZED RELIABILITY" : "OPTIMIZED DISCRIMINATION");
  }

  void titleHeading(int width, const char* suffix) {
    const std::string& title = results.title;
    // Example: width 72 and a 21-character title give (72 - 21) / 2 - 6 = 19.5, which rounds
    // half-even to a tab of 20. A 20-character title gives exactly 20.
    const double half = (static_cast<double>(width) - static_cast<double>(title.size())) / 2.0 - 6.0;
    out.tab(roundHalfEven(half));
    out.writeLine(title + "  [TABLE " + tableName(suffix) + "]");
  }

  void studentPage() {
    modeWord(26, 24);
    out.writeLine("    STUDENT SCORES BY SIX SIMULATED STAGES TEST OF STANDARDIZATION");
    titleHeading(72, "2a");
    out.dashes(71);
    if (reliability) {
      out.writeLine("         STUDENT SCORES AFTER DISCARDING LOW PERFORMANCE ITEMS");
      out.tab(4);
      out.writeLine(stage0Count() + "          50          40          30          20          10");
    } else {
      out.writeLine("                DISCRIMINATION BY LEVEL OF SIGNIFICANCE");
      out.writeLine("     All        0.50        0.20        0.10        0.05        0.01");
    }
    out.dashes(71);
    out.writeLine(" ID  %SCORE  ID  %SCORE  ID  %SCORE  ID  %SCORE  ID  %SCORE  ID  %SCORE");
    out.dashes(71);
    // Rows are capped at kStudentRoom and printed from the highest position down to position 1.
    const int n = std::min(results.studentCount, kStudentRoom);
    // Position p of stage s; a student without an entry, or an empty stage, has none.
    auto entry = [&](int p, int s) {
      const auto& students = results.stages[static_cast<std::size_t>(s)].students;
      return p >= 1 && p <= static_cast<int>(students.size()) ? students[static_cast<std::size_t>(p - 1)]
                                                             : StudentScore{};
    };
    for (int p = n; p >= 1; --p) {
      for (int s = 0; s <= 5; ++s) {
        const StudentScore e = entry(p, s);
        if (e.sequence == 0)
          out.write("     -      ");
        else
          out.write(format(e.sequence, "@@@   ") + format(e.percent, "@@@   "));
      }
      out.endLine();
    }
    out.dashes(71);
    out.write("Range:");
    // Over the students with an entry: one who answered no scored item has
    // none (its percent cell reads 0 whatever its score).
    for (int s = 0; s <= 5; ++s) {
      // high walks down from n, and low walks up from 1, past positions without an entry. For
      // example, entries only at positions 3 to 28, with percents 15 and 92, give a range of 77. A
      // stage with no entry prints 0.
      int high = n, low = 1;
      while (high >= 1 && entry(high, s).sequence == 0) --high;
      while (low <= high && entry(low, s).sequence == 0) ++low;
      const int range = high >= low ? entry(high, s).percent - entry(low, s).percent : 0;
      out.write(format(range, "@@@         "));
    }
    out.endLine();
    out.dashes(71);

    out.endLine();
    out.writeLine("  GRADE DISTRIBUTION BY SIX SIMULATED STAGES OF TEST STANDARDIZATION");
    titleHeading(72, "2b");
    out.dashes(71);
    if (reliability) {
      out.writeLine("   RANGE    GRADE    GRADES AFTER DISCARDING LOW PERFORMANCE ITEMS");
      out.tab(19);
      out.writeLine(stage0Count() + "       50       40       30       20       10");
    } else {
      out.writeLine("   RANGE    GRADE       DISCRIMINATION BY LEVEL OF SIGNIFICANCE");
      out.writeLine("                    All     0.50     0.20     0.10     0.05     0.01");
    }
    out.dashes(71);
    // gradeRows already leaves out the grade rows that no stage reached.
    for (const std::string& row : gradeRows(results)) out.writeLine(row);
    out.dashes(71);
    if (!reliability) {
      out.write("Count:");
      out.tab(16);
      out.writeLine(summary(8));
      out.dashes(71);
    }
    out.pageFeed();
  }

  void itemPage() {
    modeWord(26, 24);
    out.writeLine("DIFFICULTY AND DISCRIMINATION BY SIMULATED STAGES OF STANDARDIZATION");
    titleHeading(69, "3");
    out.dashes(68);
    if (reliability) {
      out.writeLine("ITEM  DIFFICULTY  DISCRIMINATION AFTER DISCARDING LOW QUALITY ITEMS");
      out.writeLine("      (percent)  " + stage0Count() + "       50       40       30       20       10");
    } else {
      out.writeLine("ITEM  DIFFICULTY       DISCRIMINATION BY LEVEL OF SIGNIFICANCE");
      out.writeLine("      (percent)    All    E 0.50   D 0.20   C 0.10   B 0.05   A 0.01");
    }
    out.dashes(68);
    // An item is listed when its stage-1 cell holds a letter, or its stage-2
    // cell when an empty stage put a dash into every stage-1 cell.
    bool emptyStage = false;
    for (const StageResults& stage : results.stages) emptyStage = emptyStage || stage.empty;
    // 31 is 22 moved on by the nine characters of one empty-grade cell.
    const int probe = emptyStage ? 31 : 22;
    for (int item = 1; item <= kItemLineCount; ++item) {
      const std::string line = itemLine(item);
      // mid reads five characters from column probe. A line that is blank there is skipped, and so
      // is the empty line of an unscored item.
      if (trim(mid(line, probe, 5)).empty()) continue;
      out.writeLine(format(item, "@@@  ") + line);
    }
    out.dashes(68);
    out.pageFeed();
  }

  void statisticsPage() {
    modeWord(22, 20);
    out.writeLine("   SIX SIMULATED STAGES OF TEST STANDARDIZATION STATISTICS");
    titleHeading(63, "4");
    out.dashes(62);
    if (reliability) {
      out.writeLine("ITEM      PERFORMANCE AFTER DISCARDING LOW PERFORMANCE ITEMS");
      out.tab(10);
      out.writeLine(stage0Count() + "       50       40       30       20       10");
    } else {
      out.writeLine("ITEM            DISCRIMINATION BY LEVEL OF SIGNIFICANCE");
      out.writeLine("           All    E 0.50   D 0.20   C 0.10   B 0.05   A 0.01");
    }
    out.dashes(62);
    // Label and buffer line; 0 stands for an empty line.
    struct Row {
      const char* label;
      int line;
    };
    const bool judgment = results.scoringMode == ScoringMode::KnowledgeAndJudgment;
    std::vector<Row> rows = {{"TESTS:", 1}, {nullptr, 0},  {"AVG:  ", 2},  {"AVG%: ", 3},  {nullptr, 0},
                             {"SD:   ", 4}, {"SD%:  ", 5}, {nullptr, 0},   {"SKEW: ", 6},  {"KURTO:", 7},
                             {nullptr, 0},  {"ITEMS:", 8}, {nullptr, 0},   {"AVG:  ", 9},  {"AVG%: ", 10},
                             {nullptr, 0},  {"SD:   ", 11}, {"SD%:  ", 12}, {nullptr, 0},  {"SKEW: ", 13},
                             {"KURTO:", 14}, {nullptr, 0}, {"PBR:  ", 15}, {"SIG:  ", 16}, {nullptr, 0}};
    if (judgment) {
      rows.insert(rows.end(), {{"ALPHA:", 17}, {"N@50: ", 18}, {"N@100:", 19}});
    } else {
      rows.insert(rows.end(), {{"KR20: ", 17}, {"N@50: ", 18}, {"N@100:", 19}, {"ALPHA:", 20}});
    }
    rows.insert(rows.end(), {{nullptr, 0}, {"SEM:  ", 21}, {"SEM%: ", 22}});
    for (const Row& row : rows) {
      if (row.label == nullptr)
        out.endLine();
      else
        out.writeLine(std::string(row.label) + summary(row.line));
    }
    out.dashes(62);
  }
};

}  // namespace

void writeSixStageTables(const RunResults& results, TextWriter& out) {
  const std::string& pages = results.options.pages1234;
  if (pages == "1") return;
  Tables tables(results, out);
  if (pages == "All 4") {
    tables.studentPage();
    tables.itemPage();
  }
  tables.statisticsPage();
}

std::vector<std::string> gradeRows(const RunResults& results) {
  std::vector<std::string> rows;
  // Without a grade key there are no grade rows at all.
  if (!results.gradeKey) return rows;
  for (int g = 0; g < kGradeLineCount; ++g) {
    bool reached = false;
    std::string cells;
    for (const StageResults& stage : results.stages) {
      const std::optional<int> count = gradeCount(stage, g);
      // A row is kept once any stage has a count for it, even a count of zero. The stages that
      // lack a count print the empty cell.
      reached = reached || count.has_value();
      cells += count ? countCell(*count) : kEmptyGradeCell;
    }
    if (reached) rows.push_back(gradeLabel(*results.gradeKey, g) + cells);
  }
  return rows;
}

}  // namespace veltrane
