#include "analysis/item_statistics.h"

#include <algorithm>
#include <cmath>

#include "analysis/critical_r.h"
#include "analysis/item_summary.h"
#include "analysis/reliability_core.h"
#include "core/text_writer.h"
#include "core/program_end.h"
#include "core/text.h"
#include "analysis/stage_mask.h"
#include "analysis/versions.h"

namespace veltrane {

namespace {

constexpr int kFirstItemColumn = 11;

// The 0-based version a student line is scored with: the version letter at
// the end of the line when several versions are lettered. A letter that
// names no version falls back to the first key.
int versionIndexOf(const AnalysisRun& run, const std::string& studentLine) {
  const int version = versionOfLine(studentLine, run.versionCount, static_cast<int>(run.versionKeys.size()) - 1);
  return version == 0 ? 0 : version - 1;
}

}  // namespace

float projectedReliability(float best, int items, float targetItems) {
  if (items < 1) return 0.0f;
  const float f = targetItems / static_cast<float>(items);
  const float denominator = 1.0f + (f - 1.0f) * best;
  if (denominator == 0.0f) return 0.0f;  // shown as a dash
  return f * best / denominator;
}

std::optional<StageStatistics> stageStatistics(Context& ctx, float sumSquares) {
  AnalysisRun& run = ctx.run;
  const int n = run.studentCount;
  StageStatistics result;
  std::vector<ItemStatistics>& itemTable = result.items;
  itemTable.assign(kItemLineCount + 3, ItemStatistics{});  // item numbers 0..202
  const int lastColumn = std::min(run.lastColumn, kFirstItemColumn - 1 + static_cast<int>(itemTable.size()) - 1);
  ctx.ui.monitorSetLine(4, numText(run.lastColumn - 10) + " Questions Being Analyzed");

  // 1. Stage start.
  if (run.stage == 0) run.significanceClasses = std::string(10, ' ');
  float sumPbr = 0.0f, sumPq = 0.0f, sumVariance = 0.0f;
  const std::array<double, 6> criticalR = CriticalRTable::instance().valuesFor(n);
  if (n < 1 || run.stageItemCount < 1) return std::nullopt;

  const float fn = static_cast<float>(n);
  const bool judgment = run.scoringMode == ScoringMode::KnowledgeAndJudgment;
  const float blankCredit = judgment ? 0.5f : 0.0f;
  const float ss = sumSquares;

  std::vector<int> versions(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) versions[static_cast<std::size_t>(i)] = versionIndexOf(run, lineOr(run.studentLines, i));

  // 2. Per item column.
  for (int c = kFirstItemColumn; c <= lastColumn; ++c) {
    const int item = c - 10;
    ItemStatistics& rec = itemTable[static_cast<std::size_t>(item)];
    int markRight = 0;
    for (int i = 1; i <= n; ++i) {
      const char mark = charAt(lineOr(run.studentLines, i), c);
      if (run.scoringRule.right(versions[static_cast<std::size_t>(i)], item, mark)) ++markRight;
    }
    const float p = static_cast<float>(markRight) / fn;
    rec.itemNumber = item;
    rec.numberRight = markRight;
    if (!scoredInMask(run.stageMask, c)) {
      if (run.stage == 0) run.significanceClasses += ' ';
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
    rec.pbr = pbr;
    rec.letter = stageLetter(pbr, criticalR);
    // Percent right rounded half up, in exact integer arithmetic.
    rec.percentRight = (200L * markRight + n) / (2L * n);
    if (run.stage == 0) run.significanceClasses += rec.letter;
  }

  // 3. Test statistics.
  const int k = run.stageItemCount;
  const float fk = static_cast<float>(k);
  const float averagePbr = sumPbr / fk;
  const float kr20 = kr20Coefficient(k, sumPq, ss, n);
  const float alpha = alphaCoefficient(k, sumVariance, ss, n);
  const float best = judgment ? alpha : kr20;
  // A coefficient can pass 1 only by rounding; the SEM is then 0.
  const float sem = std::sqrt(std::max(0.0f, 1.0f - best)) * std::sqrt(std::max(0.0f, ss) / fn);
  const float semPercent = sem * run.percentPerPoint;
  const float at50 = projectedReliability(best, k, 50.0f);
  const float at100 = projectedReliability(best, k, 100.0f);
  TestStatistics& test = result.test;
  test.averagePbr = averagePbr;
  test.reliability = best;
  test.reliabilityAt50 = at50;
  test.reliabilityAt100 = at100;
  test.alpha = alpha;
  if (k > 1) {
    test.sem = sem;
    test.semPercent = semPercent;
  }

  // 4. Item score summary (and the level line).
  result.itemSummary = itemScoreSummary(ctx, itemTable, criticalR);
  return result;
}

}  // namespace veltrane
