// Differential item functioning by the Mantel-Haenszel procedure: students
// of a reference and a focal group matched on their total score.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/score_groups.h"

namespace veltrane {

struct DifItem {
  long nReference = 0, nFocal = 0;     // students of each group in the strata used
  std::optional<double> alpha;         // common odds ratio (reference right : focal right); none when 0 or infinite
  double chi2 = 0, p = 1;              // MH chi-square (1 df) and its upper-tail p
  std::optional<double> delta;         // -2.35 ln alpha
  std::optional<double> deltaSe;       // 2.35 x the Robins-Breslow-Greenland SE of ln alpha
  char ets = 'A';                      // 'A', 'B' or 'C'
};

// One question per element, from the score groups of the two groups (same
// k): strata are the raw scores; a stratum with fewer than two students in
// all is skipped. `correction` subtracts 1/2 from |sum A - sum E(A)| (when it
// is at least 1/2) before squaring.
std::vector<DifItem> mantelHaenszel(const ScoreGroups& reference, const ScoreGroups& focal, bool correction);

// The ETS class of a Delta with standard error `se` and chi-square p.
char etsClass(std::optional<double> delta, std::optional<double> se, double p);

}  // namespace veltrane
