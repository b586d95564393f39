// Turning the teacher's regrade decisions into the scoring rule, with the
// checks that keep a decision meaningful for the test it is applied to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/scoring_rule.h"

namespace veltrane {

struct DecisionProblem {
  int line = 0;      // the decision's line in its file (0: not from a file)
  std::string text;  // what is wrong, without the place
};

// Applies `decisions` to `rule` (key changes first, then accepted letters,
// credit and drop, so the order of the lines does not matter). `scored` holds
// one character per item ('1' scored); `widestOption` is the number of the
// test's options (optionLetterCount: 5 for A..E). A letter beyond them, or
// several marks (Z), is refused. Returns the first problem and
// leaves `rule` unusable then; the caller discards it.
std::optional<DecisionProblem> applyDecisions(ScoringRule& rule, const std::vector<RegradeDecision>& decisions,
                                              const std::string& scored, int widestOption);

// The decisions that remain in force, one line each, for printing: "12  accept
// also B, D  2026-12-13  two answers are defensible".
std::string decisionLine(const RegradeDecision& d);

}  // namespace veltrane
