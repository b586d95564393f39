// The dichotomous Rasch model fitted by conditional maximum likelihood on
// score groups, with person measures and item fit.
//
// Items that everyone or no one of the estimation sample got right, and
// students with 0 or every item right, cannot be placed by CML: they are
// excluded (repeatedly, since removing one can make another extreme) and
// reported as such. Difficulties are centred to sum 0 over the items kept.
// Nothing here is ever NaN: a fit that cannot be made says so in `problem`
// and leaves the numbers empty.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/score_groups.h"

namespace veltrane {

struct RaschItem {
  bool excluded = false;               // all right or all wrong among the students kept
  double b = 0, se = 0;                // difficulty (logits, sum 0) and its CML standard error
  double infit = 0, infitT = 0;        // information-weighted mean square, Wilson-Hilferty t
  double outfit = 0, outfitT = 0;      // unweighted mean square, Wilson-Hilferty t
};

struct RaschScore {
  int raw = 0;
  long n = 0;                          // students with this raw score (all of them)
  std::optional<double> theta, se;     // ML measure; none for 0 and k
  double thetaWle = 0, seWle = 0;      // Warm's weighted-likelihood measure, SE 1 / sqrt(information)
};

struct RaschFit {
  std::string problem;                 // "" when fitted; else why not (the rest is empty then)
  int iterations = 0;
  std::vector<RaschItem> items;        // every scored item, in item order
  std::vector<RaschScore> scores;      // raw scores 0..k of the items kept (k = keptItems)
  int keptItems = 0;
  int firstRaw = 0;                    // raw score that is 0 on the kept items (items excluded as all right)
  long keptStudents = 0, excludedStudents = 0;
  bool ok() const { return problem.empty(); }
};

// Fits the model to `groups` (students tallied by number right over all k items).
RaschFit fitRasch(const ScoreGroups& groups);

// Elementary symmetric functions gamma_0..gamma_k of `eps` (summation algorithm).
std::vector<double> elementarySymmetric(const std::vector<double>& eps);

}  // namespace veltrane
