#include "report/stage_tables.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/text_writer.h"
#include "core/text.h"

namespace veltrane {

namespace {

struct Tables {
  Context& ctx;
  TextWriter& out;
  bool reliability;

  const AnalysisRun& run() const { return ctx.run; }
  std::string summary(int line) const { return lineOr(run().stageSummaryLines, line); }
  // The stage-0 item count as four characters (columns 4-7 of the ITEMS line).
  std::string stage0Count() const { return mid(summary(8), 4, 4); }
  std::string tableName(const char* suffix) const { return std::string(reliability ? "R" : "D") + suffix; }

  void modeWord(int reliabilityTab, int discriminationTab) {
    out.tab(reliability ? reliabilityTab : discriminationTab);
    out.writeLine(reliability ? "OPTIMIZED RELIABILITY" : "OPTIMIZED DISCRIMINATION");
  }

  void titleHeading(int width, const char* suffix) {
    const std::string& title = run().runTitle;
    const double half = (static_cast<double>(width) - static_cast<double>(title.size())) / 2.0 - 6.0;
    out.tab(roundHalfEven(half));
    out.writeLine(title + "  [TABLE " + tableName(suffix) + "]");
  }

  void studentPage() {
    const AnalysisRun& r = run();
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
    const int n = std::min(r.studentCount, kStudentRoom);
    for (int p = n; p >= 1; --p) {
      for (int s = 0; s <= 5; ++s) {
        const int number = r.stageStudentTable.at(1, p, s);
        if (number == 0)
          out.write("     -      ");
        else
          out.write(format(number, "@@@   ") + format(r.stageStudentTable.at(2, p, s), "@@@   "));
      }
      out.endLine();
    }
    out.dashes(71);
    out.write("Range:");
    // Over the students with an entry: one who answered no scored item has
    // none (its percent cell reads 0 whatever its score).
    for (int s = 0; s <= 5; ++s) {
      int high = n, low = 1;
      while (high >= 1 && r.stageStudentTable.at(1, high, s) == 0) --high;
      while (low <= high && r.stageStudentTable.at(1, low, s) == 0) ++low;
      const int range = high >= low ? r.stageStudentTable.at(2, high, s) - r.stageStudentTable.at(2, low, s) : 0;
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
    for (int g = 0; g < kGradeLineCount; ++g) {
      const std::string line = lineOr(r.gradeLines, g);
      // A grade nobody reached holds only the dash cells of empty stages
      // (one per empty stage); it has no label and is not printed.
      if (line.find_first_not_of("- ") == std::string::npos) continue;
      out.writeLine(line);
    }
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
    const AnalysisRun& r = run();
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
    const int probe = r.emptyStageSeen ? 31 : 22;
    for (int item = 1; item <= kItemLineCount; ++item) {
      const std::string line = lineOr(r.itemStageLines, item);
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
    const bool judgment = run().scoringMode == ScoringMode::KnowledgeAndJudgment;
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

void writeSixStageTables(Context& ctx) {
  if (ctx.options.pages1234 == "1") return;
  TextWriter& out = ctx.results;
  if (!out.open(ctx.resultsPath(), TextWriter::Mode::Append)) {
    ctx.ui.message("Printout1 Open", std::strerror(errno), Icon::Information);
    return;
  }
  Tables tables{ctx, out, ctx.options.reliabilityMode()};
  if (ctx.options.pages1234 == "All 4") {
    tables.studentPage();
    tables.itemPage();
  }
  tables.statisticsPage();
  out.close();
}

}  // namespace veltrane
