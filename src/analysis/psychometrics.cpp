/*
 * Counts the scored items, tallies students into raw-score groups in one pass, and computes KR-20,
 * KR-21 and Keats' factor from the combined tables. When asked, it also computes the Rasch fit,
 * decision consistency at each cut and Mantel-Haenszel DIF between the two labelled groups.
 */
#include "analysis/psychometrics.h"

#include "analysis/item_analysis.h"
#include "analysis/stage_mask.h"

namespace veltrane {

Psychometrics analysePsychometrics(const ItemAnalysisInput& input, const PsychometricsRequest& request) {
  Psychometrics out;
  // Any nonzero mask digit makes column c + 1 a scored item.
  for (int c = 0; c < input.itemCount; ++c)
    if (c < static_cast<int>(input.scored.size()) && maskDigitValue(input.scored[static_cast<std::size_t>(c)]) > 0)
      out.itemNumbers.push_back(c + 1);
  const bool dif = request.dif.has_value();
  std::vector<ScoreGroups> tables =
      tallyScoreGroups(input, dif ? request.dif->labels : std::vector<int>{}, dif ? 2 : 0);
  // With DIF, the two group tables are added into the last one before any statistic is taken.
  ScoreGroups all = tables.back();
  if (dif) {
    all.add(tables[0]);
    all.add(tables[1]);
  }
  const int k = all.k;
  out.k = k;
  out.perScore = all.n;

  // KR-20 from the item proportions, variance with N.
  double n = 0, sum = 0, squares = 0;
  for (int x = 0; x <= k; ++x) {
    const double count = static_cast<double>(all.students(x));
    n += count;
    sum += count * x;
    squares += count * x * x;
  }
  // The variance divides by N. For two students scoring 0 and 2, it is 2 − 1 = 1.
  const double variance = n > 0 ? squares / n - (sum / n) * (sum / n) : 0;
  // KR-20 needs at least 2 items, at least 2 students and positive variance; otherwise it stays 0.
  if (k >= 2 && n >= 2 && variance > 0) {
    double pq = 0;
    for (int j = 0; j < k; ++j) {
      double right = 0;
      // Summing over every raw score gives item j's number right.
      for (int x = 0; x <= k; ++x) right += static_cast<double>(all.rightAt(x, j));
      const double p = right / n;
      pq += p * (1 - p);
    }
    out.kr20 = static_cast<double>(k) / (k - 1) * (1 - pq / variance);
  }
  out.kr21 = kr21(all.n);
  out.keats = keatsFactor(out.kr20, out.kr21);

  if (request.rasch) out.rasch = fitRasch(all);
  for (double cut : request.cuts) out.consistency.push_back(subkoviak(all.n, out.kr21, cut));
  if (dif) out.dif = DifResult{request.dif->column, request.dif->reference, request.dif->focal,
                               mantelHaenszel(tables[0], tables[1], request.difCorrection)};
  return out;
}

}  // namespace veltrane
