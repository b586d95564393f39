#include "report/level_page.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/text.h"
#include "report/topic_files.h"
#include "analysis/reliability_core.h"
#include "analysis/stage_mask.h"

namespace veltrane {

namespace {

constexpr int kRule = 75;

// Both reliability sums of a group run over its questions inside the stage.
struct QuestionSums {
  float pq = 0.0f;        // sum of p x (1 - p)
  float variance = 0.0f;  // sum of item variances
  float pbr = 0.0f;       // sum of PBR
};

// Reports each work file's first failure once per page; the page goes on
// with whatever the files then hold.
class WorkFileErrors {
public:
  explicit WorkFileErrors(Ui& ui) : ui_(ui) {}

  void itemList(int group, int error) {
    if (error == 0 || itemListReported_) return;
    itemListReported_ = true;
    ui_.message(group == 1 ? "ERROR" : "QTR2 ERROR", numText(error), Icon::Information);
  }
  void frequencyTable(int error) {
    if (error == 0 || frequencyReported_) return;
    frequencyReported_ = true;
    ui_.message("Error",
                std::string("Error ") + numText(error) + "  " + std::strerror(error) + "  QueTopicErr" + kCrLf + kCrLf,
                Icon::Critical);
  }

private:
  Ui& ui_;
  bool itemListReported_ = false;
  bool frequencyReported_ = false;
};

int codeValue(const std::string& codes, int column) {
  const char c = charAt(codes, column);
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Tab position of a centred heading: (76 - length) / 2 - correction, half to even.
int centredTab(std::size_t length, double correction) {
  return roundHalfEven((76.0 - static_cast<double>(length)) / 2.0 - correction);
}

// The S form of an average PBR: the value itself (not its size) against the
// critical values, so that a negative average shows " - ".
std::string averageClassForm(float value, const std::array<double, 6>& criticalR) {
  const char* forms[] = {" A ", " B ", " C ", " D ", " E "};
  for (int level = 5; level >= 1; --level)
    if (value >= static_cast<float>(criticalR[static_cast<std::size_t>(level)])) return forms[5 - level];
  return " - ";
}

std::vector<std::string> readWorkFile(const AppFolder& folder, const char* name) {
  std::vector<std::string> lines;
  readTextLines(folder.file(name), lines);  // a file that cannot be read gives no lines
  return lines;
}

void writeSummaryBlock(Context& ctx, TextWriter& out, const std::array<GroupStatistics, 4>& groups) {
  const AnalysisRun& run = ctx.run;
  const auto questionLines = readWorkFile(ctx.folder, kTopicQuestionFile);
  const std::string head = lineOr(questionLines, 0);
  // Each field keeps its width even when the work file lacks it.
  auto field = [&head](int column) { return padRight(mid(head, column, 3), 3); };
  const std::string gap23 = repeat(' ', 23), gap22 = repeat(' ', 22);

  out.write("COUNT   " + field(9) + gap23 + field(35) + gap23 + field(61));
  out.tab(70);
  out.writeLine(format(run.stageItemCount, "@@@"));

  out.write("AVERAGE " + field(1) + "%" + gap22 + field(27) + "%" + gap22 + field(53) + "%");
  out.tab(70);
  out.writeLine(format(wholePart(run.meanItemPercent + 0.5f), "@@@") + "%");
  out.dashes(kRule);

  out.write(run.scoringMode == ScoringMode::KnowledgeAndJudgment ? "ALPHA" : "KR20 ");
  out.tab(10);
  out.write(format(groups[1].reliability, "0.0#"));
  out.tab(36);
  out.write(format(groups[2].reliability, "0.0#"));
  out.tab(62);
  out.write(format(groups[3].reliability, "0.0#"));
  out.tab(70);
  out.writeLine(format(run.stageBestReliability, "0.0#"));
  out.dashes(kRule);

  out.write("AVE PBR  " + format(groups[1].averagePbr, "0.0#"));
  out.tab(36);
  out.write(format(groups[2].averagePbr, "0.0#"));
  out.tab(62);
  out.write(format(groups[3].averagePbr, "0.0#"));
  out.tab(70);
  out.writeLine(format(run.stageAveragePbr, "0.0#"));

  const auto& r = run.currentCriticalR;
  out.write("S        " + averageClassForm(groups[1].averagePbr, r));
  out.tab(36);
  out.write(averageClassForm(groups[2].averagePbr, r));
  out.tab(62);
  out.write(averageClassForm(groups[3].averagePbr, r));
  out.tab(70);
  out.writeLine(averageClassForm(run.stageAveragePbr, r));
  out.dashes(kRule);

  for (const auto& line : levelPageLegend(run.scoringMode)) out.writeLine(line);
}

void writeScoreTable(Context& ctx, TextWriter& out, const std::string& heading, const char* tableName,
                     const char* workFile) {
  const std::string& title = ctx.run.runTitle;
  out.tab(centredTab(heading.size(), 0.0));
  out.writeLine(heading);
  out.tab(centredTab(title.size(), 8.0));
  out.writeLine(title + "  [" + tableName + "]");
  out.dashes(kRule);
  const auto lines = readWorkFile(ctx.folder, workFile);
  for (std::size_t i = 1; i < lines.size(); ++i) out.writeLine(lines[i]);
  out.dashes(kRule);
  out.writeLine(lineOr(lines, 0));
  out.dashes(kRule);
}

void writeScoreTables(Context& ctx, TextWriter& out, const std::array<GroupStatistics, 4>& groups) {
  const AnalysisRun& run = ctx.run;
  writeScoreTable(ctx, out, "QUESTION SCORES BY " + run.groupingTopic, "TS TABLE 4.2", kTopicQuestionFile);
  out.pageFeed();
  writeScoreTable(ctx, out, "STUDENT SCORES BY " + run.groupingTopic, "TS TABLE 4.3", kTopicStudentFile);

  const int n = run.studentCount;
  std::string sdLine, semLine;
  for (int g = 1; g <= 3; ++g) {
    const float sd = groups[static_cast<std::size_t>(g)].sd;
    const long sdPercent = n > 0 ? wholePart(sd * 100.0f / static_cast<float>(n) + 0.5f) : 0;
    sdLine += format(sdPercent, "@@@") + format(wholePart(sd + 0.5f), " @@@") + "    (SD)" + repeat(' ', 11);
    semLine += "SEM = " + format(groups[static_cast<std::size_t>(g)].sem, "##0.0") + "  KR20 = " +
               format(groups[static_cast<std::size_t>(g)].reliability, "0.0#") + "   ";
  }
  out.writeLine(sdLine);
  out.writeLine(semLine);
  out.dashes(kRule);
  for (int i = 0; i < 5; ++i) out.endLine();
}

}  // namespace

std::vector<float> groupScores(const AnalysisRun& run, char code) {
  const int n = run.studentCount;
  std::vector<float> scores(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
  for (int i = 1; i <= n; ++i) {
    const std::string codes = lineOr(run.responseCodes, i);
    float score = 0.0f;
    for (int c = 11; c <= run.lastColumn; ++c) {
      if (charAt(run.levelLine, c) != code) continue;
      const int d = maskDigitValue(charAt(run.stageMask, c));
      if (d < 1 || d > 5) continue;
      if (run.scoringMode == ScoringMode::KnowledgeAndJudgment)
        score += static_cast<float>(codeValue(codes, c) * d) / 2.0f;
      else if (charAt(codes, c) == '2')
        score += 1.0f;
    }
    scores[static_cast<std::size_t>(i - 1)] = score;
  }
  return scores;
}

GroupStatistics groupStatistics(const std::vector<float>& scores, const std::vector<ItemStatistics>& items,
                                const AnalysisRun& run) {
  GroupStatistics g;
  const int n = static_cast<int>(scores.size());
  const float nf = static_cast<float>(n);
  float s = 0.0f, q = 0.0f;
  for (float x : scores) {
    s += x;
    q += x * x;
  }
  const float ss = n > 0 ? q - s * s / nf : 0.0f;
  g.sd = ss > 0.0f && n > 1 ? std::sqrt(ss / (nf - 1.0f)) : 0.0f;

  QuestionSums sums;
  for (const auto& item : items) {
    if (item.included == 0) continue;
    const float p = n > 0 ? static_cast<float>(item.numberRight) / nf : 0.0f;
    sums.pq += p * (1.0f - p);
    sums.variance += static_cast<float>(item.itemVariance) / 1000.0f;
    sums.pbr += static_cast<float>(item.discrimination) / 1000.0f;
  }

  const int k = static_cast<int>(items.size());
  g.reliability = run.scoringMode == ScoringMode::KnowledgeAndJudgment ? alphaCoefficient(k, sums.variance, ss, n)
                                                                        : kr20Coefficient(k, sums.pq, ss, n);
  if (ss > 0.0f) {
    const float spread = std::sqrt(ss / nf);
    g.sem = g.reliability < 1.0f ? spread * std::sqrt(1.0f - g.reliability) : spread;
  }
  if (sums.pbr > 0.0f && k > 0) g.averagePbr = sums.pbr / static_cast<float>(k);
  return g;
}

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

void writeLevelPage(Context& ctx, TextWriter& out) {
  AnalysisRun& run = ctx.run;
  const OptionSettings& options = ctx.options;
  ctx.ui.monitorSetLine(3, "Questions Grouped by Level of Thinking");
  WorkFileErrors errors(ctx.ui);
  run.columnCount = 0;

  const int n = run.studentCount;
  const int itemCount = std::max(run.lastColumn - 10, 0);
  std::array<GroupStatistics, 4> groups{};  // 1..3
  const ItemListContext listContext{n, run.scoringMode, run.currentCriticalR, options.discrimLevelCode};

  for (int g = 1; g <= 3; ++g) {
    const char code = groupCode(g);
    std::vector<float> scores = groupScores(run, code);
    std::vector<ItemStatistics> items;
    for (int item = 1; item <= itemCount; ++item) {
      if (charAt(run.levelLine, item + 10) != code) continue;
      items.push_back(static_cast<std::size_t>(item) < run.itemTable.size()
                          ? run.itemTable[static_cast<std::size_t>(item)]
                          : ItemStatistics{});
    }
    groups[static_cast<std::size_t>(g)] = groupStatistics(scores, items, run);
    float scoreSum = 0.0f;
    for (float x : scores) scoreSum += x;
    const float meanStudentScore = n > 0 ? scoreSum / static_cast<float>(n) : 0.0f;
    std::sort(scores.begin(), scores.end(), std::greater<>());

    // The column writers: items first, then the two frequency tables.
    orderGroupItems(items, run.scoringMode, run.excludedItemCount);
    if (g > 1) ++run.columnCount;
    const QuestionScoreSummary summary = summariseQuestionScores(items, run.scoringMode);
    const auto itemLines = itemListColumn(items, g, listContext, summary, run.observedLetterCounts);
    errors.itemList(g, putColumn(ctx.folder.file(kTopicItemsFile), itemLines, run.columnCount).errorBeforeReading);
    const auto questionLines = questionTableColumn(items, g, summary.mean, n);
    errors.frequencyTable(
        putColumn(ctx.folder.file(kTopicQuestionFile), questionLines, run.columnCount).errorBeforeReading);
    const auto studentLines =
        studentTableColumn(scores, g, static_cast<int>(items.size()), meanStudentScore, n);
    errors.frequencyTable(
        putColumn(ctx.folder.file(kTopicStudentFile), studentLines, run.columnCount).errorBeforeReading);
  }

  // The page header.
  out.writeLine("                TEST PERFORMANCE PROFILE - BY PERCENT RIGHT");
  const std::string versions =
      run.answerFileCount == 1 ? std::string("1 Version  ") : numText(run.answerFileCount) + " Versions  ";
  out.tab(centredTab(run.runTitle.size(), 15.0));
  out.writeLine(versions + run.runTitle + "  [TABLE 4.1a]");
  static const char* const kDiscrimination[] = {"   Discrimination = 1-5%", "   Discrimination = 1-10%",
                                                "   Discrimination = 1-20%", "   Discrimination = 1-50%"};
  const int levelCodeIndex = std::clamp(options.discrimLevelCode, 0, 3);
  out.tab(3);
  out.writeLine(numText(run.stageItemCount) + " Questions by" + numText(n) + " Students" + "    Mastery =" +
                numText(options.masteryPercent) + "%" + kDiscrimination[levelCodeIndex]);
  out.dashes(kRule);
  out.writeLine("    MASTERY and EASY             UNFINISHED              DISCRIMINATING");

  const auto itemLines = readWorkFile(ctx.folder, kTopicItemsFile);
  out.writeLine(lineOr(itemLines, 4));
  out.writeLine("PCT RAW ITEM S  COMMENT   PCT RAW ITEM S  COMMENT   PCT RAW ITEM S  COMMENT");
  out.dashes(kRule);
  for (std::size_t i = 5; i < itemLines.size(); ++i) {
    const std::string& line = itemLines[i];
    std::string row;
    for (int o = 0; o <= 52; o += kColumnWidth)
      row += mid(line, o + 1, 11) + " " + mid(line, o + 12, 2) + "   " + mid(line, o + 17, 8) + " ";
    out.writeLine(row);
  }
  out.dashes(kRule);

  if (run.levelLineGenerated)
    writeSummaryBlock(ctx, out, groups);
  else
    writeScoreTables(ctx, out, groups);
  run.columnCount = 0;
}

}  // namespace veltrane
