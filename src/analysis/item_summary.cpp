/*
 * Summarises a stage's included items: their count, the mean item score, that mean as a percent of
 * the class size, and, when the stage has more than one item, SD, skewness and kurtosis. An item's
 * score is its number right, or under knowledge-and-judgment scoring its stored itemScore read
 * back from thousandths. When the run has no level line yet, it also builds run.levelLine, one
 * character per item column after a fixed prefix, and marks it generated.
 */
#include "analysis/item_summary.h"

#include <algorithm>
#include <cmath>

#include "analysis/critical_r.h"
#include "core/text_writer.h"

namespace veltrane {

namespace {

// Whether an item's level number (1, 5, 10, 20, 50; 0 = none) counts as
// discriminating at the chosen level setting.
bool admitted(int levelNumber, int discrimLevelCode) {
  // Levels 1 and 5 always pass, and each looser level needs a higher code: level 20 passes with
  // code 2 or 3 but not 0 or 1; any other number, 0 included, fails.
  switch (levelNumber) {
    case 1:
    case 5: return true;
    case 10: return discrimLevelCode >= 1;
    case 20: return discrimLevelCode >= 2;
    case 50: return discrimLevelCode >= 3;
    default: return false;
  }
}

}  // namespace

float itemScoreOf(const ItemStatistics& item, ScoringMode mode) {
  // itemScore is kept in thousandths, so 12500 reads back as 12.5 points.
  if (mode == ScoringMode::KnowledgeAndJudgment) return static_cast<float>(item.itemScore) / 1000.0f;
  return static_cast<float>(item.numberRight);
}

ItemScoreSummary itemScoreSummary(Context& ctx, const std::vector<ItemStatistics>& itemTable,
                                  const std::array<double, 6>& criticalR) {
  AnalysisRun& run = ctx.run;
  for (int line = 1; line <= 5; ++line) ctx.ui.monitorSetLine(line, numText(line + 1));
  ctx.ui.monitorSetLine(1, "Ranking (All Questions)");

  const int itemColumns = run.lastColumn - 10;
  // Clamped so that an item column beyond the table is never read.
  const int lastItem = std::min(itemColumns, static_cast<int>(itemTable.size()) - 1);
  const int n = run.studentCount;

  int m = 0;
  float sum = 0.0f;
  for (int item = 1; item <= lastItem; ++item) {
    const ItemStatistics& rec = itemTable[static_cast<std::size_t>(item)];
    if (rec.included != 1) continue;
    ++m;
    sum += itemScoreOf(rec, run.scoringMode);
  }
  // Three included items scoring 20, 25 and 30 give a mean of 25, and with 30 students a
  // meanPercent of 83.3.
  const float mean = m > 0 ? sum / static_cast<float>(m) : 0.0f;
  const float meanPercent = n > 0 ? mean * 100.0f / static_cast<float>(n) : 0.0f;

  // Every included item enters the moment sums, items nobody got right too:
  // leaving x = 0 out would misstate the spread of exactly the hardest items.
  float ss = 0.0f, s3 = 0.0f, s4 = 0.0f;
  for (int item = 1; item <= lastItem; ++item) {
    const ItemStatistics& rec = itemTable[static_cast<std::size_t>(item)];
    if (rec.included != 1) continue;
    const float d = itemScoreOf(rec, run.scoringMode) - mean;
    ss += d * d;
    s3 += d * d * d;
    s4 += d * d * d * d;
  }
  float sd = 0.0f, skew = 0.0f, kurtosis = 0.0f;
  // SD divides by m - 1, while skewness and kurtosis use the population variance ss / m; kurtosis
  // is excess, 0 for a normal shape. Fewer than two items or no spread leave all three 0.
  if (m > 1 && ss > 0.0f) {
    const float fm = static_cast<float>(m);
    const float variance = ss / fm;
    sd = std::sqrt(ss / (fm - 1.0f));
    skew = (s3 / fm) / (variance * std::sqrt(variance));
    kurtosis = (s4 / fm) / (variance * variance) - 3.0f;
  }

  ItemScoreSummary summary;
  summary.itemCount = m;
  summary.mean = mean;
  summary.meanPercent = meanPercent;
  if (run.stageItemCount > 1) {
    summary.sd = sd;
    if (n > 0) summary.sdPercent = sd * 100.0f / static_cast<float>(n);
    summary.skewness = skew;
    summary.kurtosis = kurtosis;
  }

  // A level line already present is kept unchanged; only a missing one is built here.
  if (!run.levelLine.empty()) return summary;
  // Mastery threshold in single precision: 90 % of 30 students is 27.0.
  const float mastery = static_cast<float>(ctx.options.masteryPercent) / 100.0f * static_cast<float>(n);
  std::string level = "999000444 ";
  for (int item = 1; item <= itemColumns; ++item) {
    // Every column gets exactly one character so positions stay aligned with item columns.
    if (item > lastItem || itemTable[static_cast<std::size_t>(item)].included != 1) {
      level += ' ';
      continue;
    }
    const ItemStatistics& rec = itemTable[static_cast<std::size_t>(item)];
    // discrimination holds the rounded PBR in thousandths.
    const float r = static_cast<float>(rec.discrimination) / 1000.0f;
    const int number = levelNumber(r, criticalR);
    // Mastery is tested first, so an easy item is 'A' however well it discriminates: 27 points
    // with 30 students at 90 % gives 'A'.
    if (itemScoreOf(rec, run.scoringMode) >= mastery)
      level += 'A';
    else if (admitted(number, ctx.options.discrimLevelCode))
      level += 'C';
    else
      level += 'B';
  }
  run.levelLine = level;
  run.levelLineGenerated = true;
  return summary;
}

}  // namespace veltrane
