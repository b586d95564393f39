/*
 * Splits the questions into three groups by the letter "A", "B" or "C" in the run's level line,
 * and treats each group as a small test. levelPageOf drives the work. For each group it sums each
 * student's score over the group's columns (groupScores) and pulls the group's stage-0 records. It
 * computes reliability, SEM and average PBR (groupStatistics), then drops the excluded records and
 * orders the rest (orderGroupItems), and summarises their question scores. Finally it counts the
 * significance letters those records print.
 */
#include "analysis/level_groups.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "analysis/critical_r.h"
#include "analysis/reliability_core.h"
#include "analysis/stage_mask.h"
#include "core/text.h"

namespace veltrane {

namespace {

// Both reliability sums of a group run over its questions inside the stage.
struct QuestionSums {
  // Both the KR-20 sum (pq) and the alpha sum (variance) are built, and groupStatistics picks one
  // by scoring mode.
  float pq = 0.0f;        // sum of p x (1 - p)
  float variance = 0.0f;  // sum of item variances
  float pbr = 0.0f;       // sum of PBR
};

int codeValue(const std::string& codes, int column) {
  const char c = charAt(codes, column);
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

}  // namespace

char groupCode(int group) { return static_cast<char>('A' + group - 1); }

float questionScore(const ItemStatistics& item, ScoringMode mode) {
  // itemScore is stored in thousandths, so 1500 reads as 1.5.
  if (mode == ScoringMode::KnowledgeAndJudgment) return static_cast<float>(item.itemScore) / 1000.0f;
  return static_cast<float>(item.numberRight);
}

long questionScoreField(const ItemStatistics& item, ScoringMode mode) {
  return mode == ScoringMode::KnowledgeAndJudgment ? static_cast<long>(item.itemScore)
                                                   : static_cast<long>(item.numberRight);
}

void orderGroupItems(std::vector<ItemStatistics>& items, ScoringMode mode, int excludedItemCount) {
  // Records are dropped only when the run has excluded columns. The tie on itemNumber keeps equal
  // scores in ascending item order.
  if (excludedItemCount > 0)
    std::erase_if(items, [](const ItemStatistics& item) { return item.included == 0; });
  std::stable_sort(items.begin(), items.end(), [mode](const ItemStatistics& a, const ItemStatistics& b) {
    const long sa = questionScoreField(a, mode), sb = questionScoreField(b, mode);
    if (sa != sb) return sa > sb;
    return a.itemNumber < b.itemNumber;
  });
}

QuestionScoreSummary summariseQuestionScores(const std::vector<ItemStatistics>& items, ScoringMode mode) {
  QuestionScoreSummary s;
  const int k = static_cast<int>(items.size());
  // No items leaves mean and sd at their defaults. A single item gets a mean but no sd, since k -
  // 1 would be 0.
  if (k == 0) return s;
  float sum = 0.0f;
  for (const auto& item : items) sum += questionScore(item, mode);
  s.mean = sum / static_cast<float>(k);
  if (k > 1) {
    float d = 0.0f;
    for (const auto& item : items) {
      const float dev = questionScore(item, mode) - s.mean;
      d += dev * dev;
    }
    s.sd = std::sqrt(d / static_cast<float>(k - 1));
  }
  return s;
}

std::vector<float> groupScores(const AnalysisRun& run, char code) {
  const int n = run.studentCount;
  std::vector<float> scores(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
  for (int i = 1; i <= n; ++i) {
    const std::string codes = lineOr(run.responseCodes, i);
    float score = 0.0f;
    for (int c = 11; c <= run.lastColumn; ++c) {
      if (charAt(run.levelLine, c) != code) continue;
      const int d = maskDigitValue(charAt(run.stageMask, c));
      // Only mask digits 1 to 5 count. Unscored columns and any other digit are skipped.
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
  // The sum of squared deviations is Σx² − (Σx)²/n. For the scores 1, 2 and 3, that is 14 − 36/3 =
  // 2, which gives sd = sqrt(2/2) = 1.
  const float ss = n > 0 ? q - s * s / nf : 0.0f;
  g.sd = ss > 0.0f && n > 1 ? std::sqrt(ss / (nf - 1.0f)) : 0.0f;

  QuestionSums sums;
  for (const auto& item : items) {
    if (item.included == 0) continue;
    // p divides by the number of students in the class, the length of the scores vector.
    const float p = n > 0 ? static_cast<float>(item.numberRight) / nf : 0.0f;
    sums.pq += p * (1.0f - p);
    // Variance and discrimination are stored in thousandths.
    sums.variance += static_cast<float>(item.itemVariance) / 1000.0f;
    sums.pbr += static_cast<float>(item.discrimination) / 1000.0f;
  }

  // k counts every record passed in, including those outside the stage, which are skipped in the
  // sums above.
  const int k = static_cast<int>(items.size());
  g.reliability = run.scoringMode == ScoringMode::KnowledgeAndJudgment ? alphaCoefficient(k, sums.variance, ss, n)
                                                                        : kr20Coefficient(k, sums.pq, ss, n);
  if (ss > 0.0f) {
    // The SEM uses the population spread, sqrt(ss / n), scaled by sqrt(1 − reliability).
    const float spread = std::sqrt(ss / nf);
    g.sem = g.reliability < 1.0f ? spread * std::sqrt(1.0f - g.reliability) : spread;
  }
  if (sums.pbr > 0.0f && k > 0) g.averagePbr = sums.pbr / static_cast<float>(k);
  return g;
}

LevelPage levelPageOf(const AnalysisRun& run, const std::vector<ItemStatistics>& stage0Items,
                      const std::array<double, 6>& criticalR, const OptionSettings& options) {
  LevelPage page;
  // The page prints its summary block only when the level line was generated.
  page.summaryBlock = run.levelLineGenerated;
  const int n = run.studentCount;
  const int itemCount = std::max(run.lastColumn - 10, 0);
  for (int g = 1; g <= 3; ++g) {
    LevelGroup& group = page.groups[static_cast<std::size_t>(g - 1)];
    const char code = groupCode(g);
    std::vector<float> scores = groupScores(run, code);
    for (int item = 1; item <= itemCount; ++item) {
      if (charAt(run.levelLine, item + 10) != code) continue;
      // stage0Items is indexed by item number. An item past its end gets a default record.
      group.items.push_back(static_cast<std::size_t>(item) < stage0Items.size()
                                ? stage0Items[static_cast<std::size_t>(item)]
                                : ItemStatistics{});
    }
    // Statistics come from the unfiltered list, before orderGroupItems drops the excluded records.
    group.statistics = groupStatistics(scores, group.items, run);
    float scoreSum = 0.0f;
    for (float x : scores) scoreSum += x;
    group.meanStudentScore = n > 0 ? scoreSum / static_cast<float>(n) : 0.0f;
    std::sort(scores.begin(), scores.end(), std::greater<>());
    group.scoresHighFirst = std::move(scores);
    orderGroupItems(group.items, run.scoringMode, run.excludedItemCount);
    group.questions = summariseQuestionScores(group.items, run.scoringMode);
    // The letters the group's item list prints, counted for the validity line.
    for (const auto& item : group.items)
      levelCode(static_cast<float>(item.discrimination) / 1000.0f, criticalR, options.discrimLevelCode,
                page.observedLetterCounts);
  }
  return page;
}

}  // namespace veltrane
