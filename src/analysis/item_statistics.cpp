#include "analysis/item_statistics.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "analysis/critical_r.h"
#include "analysis/item_summary.h"
#include "analysis/profiles.h"
#include "analysis/text_writer.h"
#include "core/program_end.h"
#include "core/text.h"

namespace veltrane {

namespace {

constexpr int kFirstItemColumn = 11;

// The failure of the statistics step: the message, then the program ends.
[[noreturn]] void statError(Context& ctx, int number, const std::string& description) {
  ctx.ui.message("Error", "Error " + numText(number) + "  " + description + "  StatError1" + kCrLf + kCrLf,
                 Icon::Critical);
  throw ProgramEnd{1};
}

// The key of student i's version from its fifth character on: the version
// letter at the end of the line when several versions are lettered. A letter
// that names no version falls back to the first key.
std::string versionKeyOf(const AnalysisRun& run, const std::string& studentLine) {
  int version = 1;
  if (run.versionCount > 1 && !studentLine.empty()) {
    const int v = static_cast<unsigned char>(studentLine.back()) - 64;
    if (v >= 1 && v < static_cast<int>(run.versionKeys.size())) version = v;
  }
  return midToEnd(lineOr(run.versionKeys, version), 5);
}

bool scoredInStage(const std::string& mask, int column) {
  const char digit = charAt(mask, column);
  return digit >= '1' && digit <= '9';
}

std::string numberCell(float value) { return "    " + format(value, "0.000"); }

// A reliability figure in (0, 1] is shown, anything else is the dash cell.
std::string reliabilityCell(float value) { return value > 1.0f || value <= 0.0f ? kDashCell : numberCell(value); }


// Completes TABLE R1: a significance code after each dropped item, then the
// legend. The file holds the table as the reliability optimisation wrote it:
// six heading lines, the row lines, a closing rule and a page-feed line.
void completeTableR1(Context& ctx) {
  AnalysisRun& run = ctx.run;
  std::vector<std::string> lines;
  if (!readTextLines(ctx.resultsPath(), lines)) statError(ctx, errno, std::strerror(errno));
  if (!lines.empty() && lines.back() == "\f") lines.pop_back();

  TextWriter& out = ctx.results;
  if (!out.open(ctx.resultsPath(), TextWriter::Mode::Write)) statError(ctx, errno, std::strerror(errno));

  auto code = [&](int item) -> std::string {
    if (item < 1 || item >= static_cast<int>(run.itemTable.size())) return "  ";
    const float r = static_cast<float>(run.itemTable[static_cast<std::size_t>(item)].discrimination) / 1000.0f;
    return tableR1Code(r, run.currentCriticalR, ctx.options.discrimLevelCode);
  };

  const int count = static_cast<int>(lines.size());
  const int closing = count;  // the closing rule is the last line left
  for (int i = 1; i <= count; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i - 1)];
    if (i <= 6 || i == closing) {
      out.writeLine(line);
      continue;
    }
    const int a = static_cast<int>(leadingNumber(mid(line, 10, 3)));
    const int b = static_cast<int>(leadingNumber(mid(line, 41, 3)));
    out.write(mid(line, 1, 16) + " " + code(a) + "  ");
    if (b != 0)
      out.write(mid(line, 19, 29) + " " + code(b) + "  " + midToEnd(line, 50));
    else
      out.write(midToEnd(line, 19));
    out.endLine();
  }
  out.writeLine("%       Difficulty as percent right.");
  out.writeLine("S       Discrimination by level of significance");
  out.writeLine("        (A = 1%, B = 5%, C = 10%, D = 20$, E = 50%).");
  out.writeLine("N & -   Negative discrimination.");
  out.writeLine(ctx.options.masteryFirst() ? "*       Best estimates of test reliability."
                                           : "*       Best estimate of test reliability.");
  if (ctx.options.pages1234 != "1") out.pageFeed();
  out.close();
}

}  // namespace

float projectedReliability(float best, int items, float targetItems) {
  if (items < 1) return 0.0f;
  const float f = targetItems / static_cast<float>(items);
  const float denominator = 1.0f + (f - 1.0f) * best;
  if (denominator == 0.0f) return 0.0f;  // shown as a dash
  return f * best / denominator;
}

void stageStatistics(Context& ctx) {
  AnalysisRun& run = ctx.run;
  const int n = run.studentCount;
  const int lastColumn = std::min(run.lastColumn, kFirstItemColumn - 1 + static_cast<int>(run.itemTable.size()) - 1);
  ctx.ui.monitorSetLine(4, numText(run.lastColumn - 10) + " Questions Being Analyzed");

  // 1. Stage start.
  if (run.stage == 0) run.significanceClasses = std::string(10, ' ');
  float sumPbr = 0.0f, sumPq = 0.0f, sumVariance = 0.0f;
  std::fill(run.itemTable.begin(), run.itemTable.end(), ItemStatistics{});
  run.currentCriticalR = CriticalRTable::instance().valuesFor(n);
  if (n < 1 || run.stageItemCount < 1) {
    ctx.results.close();
    return;
  }

  const float fn = static_cast<float>(n);
  const bool judgment = run.scoringMode == ScoringMode::KnowledgeAndJudgment;
  const float blankCredit = judgment ? 0.5f : 0.0f;
  const float ss = run.stageSumSquares;

  std::vector<std::string> keys(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) keys[static_cast<std::size_t>(i)] = versionKeyOf(run, lineOr(run.studentLines, i));

  // 2. Per item column.
  for (int c = kFirstItemColumn; c <= lastColumn; ++c) {
    const int item = c - 10;
    ItemStatistics& rec = run.itemTable[static_cast<std::size_t>(item)];
    int markRight = 0;
    for (int i = 1; i <= n; ++i) {
      const char mark = charAt(lineOr(run.studentLines, i), c);
      if (mark != '\0' && mark == charAt(keys[static_cast<std::size_t>(i)], c)) ++markRight;
    }
    const float p = static_cast<float>(markRight) / fn;
    rec.itemNumber = item;
    rec.numberRight = markRight;
    std::string& classLine = lineAt(run.itemStageLines, item);
    if (!scoredInStage(run.stageMask, c)) {
      run.significanceClasses += ' ';
      continue;
    }

    const float pq = p * (1.0f - p);
    sumPq += pq;
    float rightSum = 0.0f, wrongSum = 0.0f, itemSum = 0.0f, itemSquares = 0.0f;
    int right = 0, wrong = 0, blank = 0;
    for (int i = 1; i <= n; ++i) {
      char code = charAt(lineOr(run.responseCodes, i), c);
      if (!judgment && code == '1') code = '0';
      const float score = i < static_cast<int>(run.scoreInCodeOrder.size()) ? run.scoreInCodeOrder[static_cast<std::size_t>(i)] : 0.0f;
      if (code == '0') {
        wrongSum += score;
        ++wrong;
      } else if (code == '1') {
        ++blank;
      } else {
        rightSum += score;
        ++right;
      }
      const float x = code >= '0' && code <= '9' ? static_cast<float>(code - '0') / 2.0f : 0.0f;
      itemSum += x;
      itemSquares += x * x;
    }
    const float itemSs = itemSquares - itemSum * itemSum / fn;
    const float variance = itemSs > 0.0f && n > 1 ? itemSs / (fn - 1.0f) : 0.0f;
    sumVariance += variance;

    // Under knowledge-and-judgment scoring the blank group is in neither mean;
    // under knowledge-only scoring blanks were read as wrong above.
    float pbr = 0.0f;
    if (right != 0 && wrong != 0 && pq != 0.0f && ss > 0.0f && variance != 0.0f) {
      const float v = judgment ? variance : pq;
      pbr = (rightSum / static_cast<float>(right) - wrongSum / static_cast<float>(wrong)) / std::sqrt(ss) *
            std::sqrt(fn * v);
      // Knowledge-only, this is the product-moment r of item and score and
      // cannot pass 1 except by rounding, which would turn its cells to dashes.
      if (!judgment) pbr = std::clamp(pbr, -1.0f, 1.0f);
    }
    sumPbr += pbr;

    const float itemScore = static_cast<float>(blank) * blankCredit + static_cast<float>(right);
    const float itemScorePercent = itemScore / fn * 100.0f;
    rec.numberRight = right;
    rec.included = 1;
    rec.itemVariance = roundHalfEven(static_cast<double>(variance) * 1000.0);
    rec.itemScore = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(itemScore) * 1000.0));
    rec.lowScore = itemScorePercent + p * 100.0f < 75.0f ? 1 : 0;
    rec.discrimination = roundHalfEven(static_cast<double>(pbr) * 1000.0);

    const char letter = stageLetter(pbr, run.currentCriticalR);
    run.significanceClasses += letter;
    if (run.stage == 0) {
      // Percent right rounded half up, in exact integer arithmetic.
      const long percentRight = (200L * markRight + n) / (2L * n);
      classLine = format(percentRight, "    @@@   ") + format(letter, "     @        ");
    } else {
      classLine += format(letter, "@        ");
    }
  }

  // 3. Test statistics.
  const int k = run.stageItemCount;
  const float fk = static_cast<float>(k);
  const float averagePbr = sumPbr / fk;
  float kr20 = 0.0f, alpha = 0.0f;
  if (ss > 0.0f && k > 1) {
    kr20 = fk / (fk - 1.0f) * (1.0f - sumPq / (ss / fn));
    if (n > 1) alpha = fk / (fk - 1.0f) * (1.0f - sumVariance / (ss / (fn - 1.0f)));
  }
  const float best = judgment ? alpha : kr20;
  // A coefficient can pass 1 only by rounding; the SEM is then 0.
  const float sem = std::sqrt(std::max(0.0f, 1.0f - best)) * std::sqrt(std::max(0.0f, ss) / fn);
  const float semPercent = sem * run.percentPerPoint;
  const float at50 = projectedReliability(best, k, 50.0f);
  const float at100 = projectedReliability(best, k, 100.0f);
  run.stageAveragePbr = averagePbr;
  run.stageBestReliability = best;

  // 4. Cells of the summary lines 15-22.
  auto& lines = run.stageSummaryLines;
  const bool pbrShown = averagePbr <= 1.0f && averagePbr >= -1.0f;
  lineAt(lines, 15) += pbrShown ? numberCell(averagePbr) : kDashCell;
  lineAt(lines, 16) += pbrShown ? sigCell(averagePbr, run.currentCriticalR) : kDashCell;
  lineAt(lines, 17) += reliabilityCell(best);
  lineAt(lines, 18) += reliabilityCell(at50);
  lineAt(lines, 19) += reliabilityCell(at100);
  if (!judgment) lineAt(lines, 20) += alpha > 1.0f || alpha < 0.0f ? kDashCell : numberCell(alpha);
  lineAt(lines, 21) += k > 1 ? "    " + format(sem, "00.00") : kDashCell;
  lineAt(lines, 22) += k > 1 ? "    " + format(semPercent, "00.00") : kDashCell;

  // 5. Item score summary (lines 8-14, the level line).
  itemScoreSummary(ctx);

  // 6. Title stamp, once per run: a date at the very start of the title is
  // part of its name, not a stamp.
  if (run.runTitle.find(ctx.clock.dateText(), 1) == std::string::npos)
    run.runTitle += "  " + ctx.clock.timeText() + "  " + ctx.clock.dateText();

  // 7.
  ctx.results.close();
  if (run.stage != 0) return;

  if (ctx.options.reliabilityMode())
    completeTableR1(ctx);
  else
    writeDiscriminationPage1(ctx);
}

}  // namespace veltrane
