// Ranking the items of a test by what they add to its reliability: the pure
// computation behind TABLE R1, without files or Ui.
//
// The test is scored with one item missing, for every remaining item in turn;
// the item whose removal leaves the highest reliability (KR20 under
// knowledge-only scoring, coefficient alpha under knowledge-and-judgment
// scoring) is dropped, and the scan starts over on the rest. Optionally the
// mastery items (percent right at or above a threshold) are dropped first,
// band by band from 100 percent down.
//
// Two implementations give bit-identical results:
//   rankItemsByReliability           keeps per-student scores and per-item
//                                    contributions; a trial costs one pass
//                                    over the students and one over the items.
//   rankItemsByReliabilityReference  rescores every student over every column
//                                    from the answer text for every trial.
// Both compute in single precision and add in the same order (scores over
// columns, sums over students in student order, item terms in column order).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/analysis_run.h"
#include "core/scoring_rule.h"

namespace veltrane {

// What the ranking reads, as key preparation leaves it in the run.
struct ReliabilityInput {
  int studentCount = 0;                       // N
  std::vector<std::string> studentLines{""};  // 1..N; element 0 unused
  // 1..versionCount: a 4-character count field, then the version's key line.
  std::vector<std::string> versionKeys{""};
  // Above 1: each student line ends with its version letter ("A" = version 1).
  int versionCount = 1;
  int lastColumn = 0;                         // item k sits in column k + 10
  ScoringMode scoringMode = ScoringMode::KnowledgeOnly;
  // 10 head characters, then one digit per column: a digit above 0 is a
  // scored item (weight 1); "0" or a blank is not scored.
  std::string stageMask;
  // Which marks are right; when empty, the plain rule of versionKeys.
  ScoringRule rule;
  bool masteryFirst = false;
  int masteryPercent = 0;                     // whole percent
};

// A student whose version letter names no key. The message says which.
struct ReliabilityInputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DropResult {
  int itemCount = 0;             // k: items scored in the stage mask
  // Rows 0..k+1. Row 0 is the full test; row r (1..k) the r-th drop, or one of
  // the remaining items listed at the end. Rows beyond k have empty texts;
  // row k+1 carries the final working mask.
  std::vector<DropRow> rows;
  std::vector<float> values;     // the reliability behind each row's text (0 where there is none)
  std::vector<char> dropped;     // 1 where row r removed an item from the test
  int masteryDrops = 0;          // rows filled by the mastery bands
};

// Called at the start of every scan with the number of items the trials of
// that scan leave (k - r, r being the next row to fill).
using ScanObserver = std::function<void(int itemsLeft)>;

// Throws ReliabilityInputError when a student's version has no key.
DropResult rankItemsByReliability(const ReliabilityInput& input, const ScanObserver& onScan = {});
DropResult rankItemsByReliabilityReference(const ReliabilityInput& input, const ScanObserver& onScan = {});

// KR20 = K/(K-1) (1 - sumPq / (ss / n)); 0 unless K > 1, n >= 1 and ss > 0.
float kr20Coefficient(int itemCount, float sumPq, float sumSquares, int studentCount);
// alpha = K/(K-1) (1 - sumVariances / (ss / (n - 1))); 0 unless K > 1, n >= 2 and ss > 0.
float alphaCoefficient(int itemCount, float sumVariances, float sumSquares, int studentCount);

}  // namespace veltrane
