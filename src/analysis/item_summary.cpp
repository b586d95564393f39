#include "analysis/item_summary.h"

#include <algorithm>
#include <cmath>

#include "analysis/critical_r.h"
#include "core/text_writer.h"

namespace veltrane {

namespace {

// A signed three-decimal cell: four blanks before a value written without a
// sign, three before a negative one, so that the digits stay in place.
std::string signedCell(float value) {
  const std::string text = format(value, "0.000");
  return (text.front() == '-' ? "   " : "    ") + text;
}

// Whether an item's level number (1, 5, 10, 20, 50; 0 = none) counts as
// discriminating at the chosen level setting.
bool admitted(int levelNumber, int discrimLevelCode) {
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
  if (mode == ScoringMode::KnowledgeAndJudgment) return static_cast<float>(item.itemScore) / 1000.0f;
  return static_cast<float>(item.numberRight);
}

void itemScoreSummary(Context& ctx) {
  AnalysisRun& run = ctx.run;
  for (int line = 1; line <= 5; ++line) ctx.ui.monitorSetLine(line, numText(line + 1));
  ctx.ui.monitorSetLine(1, "Ranking (All Questions)");

  const int itemColumns = run.lastColumn - 10;
  const int lastItem = std::min(itemColumns, static_cast<int>(run.itemTable.size()) - 1);
  const int n = run.studentCount;

  int m = 0;
  float sum = 0.0f;
  for (int item = 1; item <= lastItem; ++item) {
    const ItemStatistics& rec = run.itemTable[static_cast<std::size_t>(item)];
    if (rec.included != 1) continue;
    ++m;
    sum += itemScoreOf(rec, run.scoringMode);
  }
  const float mean = m > 0 ? sum / static_cast<float>(m) : 0.0f;
  const float meanPercent = n > 0 ? mean * 100.0f / static_cast<float>(n) : 0.0f;

  // Every included item enters the moment sums, items nobody got right too:
  // leaving x = 0 out would misstate the spread of exactly the hardest items.
  float ss = 0.0f, s3 = 0.0f, s4 = 0.0f;
  for (int item = 1; item <= lastItem; ++item) {
    const ItemStatistics& rec = run.itemTable[static_cast<std::size_t>(item)];
    if (rec.included != 1) continue;
    const float d = itemScoreOf(rec, run.scoringMode) - mean;
    ss += d * d;
    s3 += d * d * d;
    s4 += d * d * d * d;
  }
  float sd = 0.0f, skew = 0.0f, kurtosis = 0.0f;
  if (m > 1 && ss > 0.0f) {
    const float fm = static_cast<float>(m);
    const float variance = ss / fm;
    sd = std::sqrt(ss / (fm - 1.0f));
    skew = (s3 / fm) / (variance * std::sqrt(variance));
    kurtosis = (s4 / fm) / (variance * variance) - 3.0f;
  }

  run.itemsWithStatistics = m;
  run.meanItemScore = mean;
  run.meanItemPercent = meanPercent;

  auto& lines = run.stageSummaryLines;
  const bool spread = run.stageItemCount > 1;
  lineAt(lines, 8) += format(m, "    @@@  ");
  lineAt(lines, 9) += format(mean, "    000.0");
  lineAt(lines, 10) += format(meanPercent, "    000.0");
  lineAt(lines, 11) += spread ? format(sd, "    000.0") : kDashCell;
  lineAt(lines, 12) += spread && n > 0 ? format(sd * 100.0f / static_cast<float>(n), "    000.0") : kDashCell;
  lineAt(lines, 13) += spread ? signedCell(skew) : kDashCell;
  lineAt(lines, 14) += spread ? signedCell(kurtosis) : kDashCell;

  if (!run.levelLine.empty()) return;
  // Mastery threshold in single precision: 90 % of 30 students is 27.0.
  const float mastery = static_cast<float>(ctx.options.masteryPercent) / 100.0f * static_cast<float>(n);
  std::string level = "999000444 ";
  for (int item = 1; item <= itemColumns; ++item) {
    if (item > lastItem || run.itemTable[static_cast<std::size_t>(item)].included != 1) {
      level += ' ';
      continue;
    }
    const ItemStatistics& rec = run.itemTable[static_cast<std::size_t>(item)];
    const float r = static_cast<float>(rec.discrimination) / 1000.0f;
    const int number = levelNumber(r, run.currentCriticalR);
    if (itemScoreOf(rec, run.scoringMode) >= mastery)
      level += 'A';
    else if (admitted(number, ctx.options.discrimLevelCode))
      level += 'C';
    else
      level += 'B';
  }
  run.levelLine = level;
  run.levelLineGenerated = true;
}

}  // namespace veltrane
