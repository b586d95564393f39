// Right/wrong answers condensed to score groups: per raw score (number
// right over the scored items) the students and, per item, how many of them
// got it right. The Rasch model, DIF and the binomial error models need no
// more than this, so their cost does not grow with the class.
#pragma once

#include <cstdint>
#include <vector>


namespace veltrane {

struct ItemAnalysisInput;

struct ScoreGroups {
  int k = 0;                 // scored items
  std::vector<long> n;       // students per raw score 0..k
  std::vector<long> right;   // (k + 1) x k: right[r * k + j], students of score r right on item j

  long students(int r) const { return n[static_cast<std::size_t>(r)]; }
  long rightAt(int r, int j) const {
    return right[static_cast<std::size_t>(r) * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)];
  }
  void add(const ScoreGroups& other);  // same k
};

// Tallies the scored items of `input` (a blank is wrong) into one table per
// group: students whose `labels` entry is g (0 .. groupCount - 1) go to table
// g, students with a label outside that range (or every student when labels
// is empty) to table groupCount. One pass over the answers.
std::vector<ScoreGroups> tallyScoreGroups(const ItemAnalysisInput& input, const std::vector<int>& labels,
                                          int groupCount);

}  // namespace veltrane
