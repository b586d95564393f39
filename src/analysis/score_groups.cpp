/*
 * Makes one pass over the students and counts, per raw score, the students who reached it and, per
 * scored item, how many of them got it right. Students are split into one table per group label,
 * plus a last table for the unlabelled ones. First a byte table of right or wrong is built for
 * each version, scored item and mark. The student loop then reads one byte per answer instead of
 * asking the scoring rule.
 */
#include "analysis/score_groups.h"

#include <algorithm>

#include "analysis/item_analysis.h"
#include "analysis/stage_mask.h"

namespace veltrane {

// Adds only over the shorter of each pair of vectors, so tables of a different k merge in part,
// without an error.
void ScoreGroups::add(const ScoreGroups& other) {
  for (std::size_t i = 0; i < n.size() && i < other.n.size(); ++i) n[i] += other.n[i];
  for (std::size_t i = 0; i < right.size() && i < other.right.size(); ++i) right[i] += other.right[i];
}

std::vector<ScoreGroups> tallyScoreGroups(const ItemAnalysisInput& input, const std::vector<int>& labels,
                                          int groupCount) {
  const int columns = input.itemCount;
  const std::size_t width = static_cast<std::size_t>(columns);
  std::vector<int> scored;
  for (int c = 0; c < columns; ++c)
    if (c < static_cast<int>(input.scored.size()) && maskDigitValue(input.scored[static_cast<std::size_t>(c)]) > 0) scored.push_back(c);
  const int k = static_cast<int>(scored.size());
  std::vector<ScoreGroups> tables(static_cast<std::size_t>(groupCount) + 1);
  for (auto& t : tables) {
    t.k = k;
    t.n.assign(static_cast<std::size_t>(k) + 1, 0);
    // For example, with k = 3 each table gets n of 4 counts (scores 0..3) and right of 4 x 3 = 12
    // counts.
    t.right.assign((static_cast<std::size_t>(k) + 1) * static_cast<std::size_t>(k), 0);
  }
  // Right as the test is scored: the keys with any regrade decisions applied,
  // looked up per version, scored item and mark byte (the rule's own test
  // costs more than the rest of the tally).
  const ScoringRule rule = input.rule.empty() ? ScoringRule(input.versionKeys, columns) : input.rule;
  const int versionCount = std::max(1, rule.versionCount());
  // There are 256 entries per version and item, indexed by the mark as an unsigned byte, so every
  // char value has an entry.
  std::vector<std::uint8_t> rightOf(static_cast<std::size_t>(versionCount) * static_cast<std::size_t>(k) * 256);
  for (int v = 0; v < versionCount; ++v)
    for (int j = 0; j < k; ++j) {
      std::uint8_t* row = &rightOf[(static_cast<std::size_t>(v) * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)) * 256];
      // Item numbers given to the rule are 1-based, while the scored column indices are 0-based.
      const int item = scored[static_cast<std::size_t>(j)] + 1;
      for (int m = 0; m < 256; ++m) row[m] = rule.code(v, item, static_cast<char>(m)) == ScoringRule::Right ? 1 : 0;
    }
  std::vector<std::uint8_t> hit(static_cast<std::size_t>(k));
  const int n = input.studentCount();
  for (int i = 0; i < n; ++i) {
    int v = i < static_cast<int>(input.versions.size()) ? input.versions[static_cast<std::size_t>(i)] : 0;
    if (v >= versionCount) v = 0;  // as the rule reads a version beyond its keys
    const std::uint8_t* rights = &rightOf[static_cast<std::size_t>(v) * static_cast<std::size_t>(k) * 256];
    const char* marks = &input.answers[static_cast<std::size_t>(i) * width];
    int r = 0;
    for (int j = 0; j < k; ++j) {
      const auto mark = static_cast<unsigned char>(marks[static_cast<std::size_t>(scored[static_cast<std::size_t>(j)])]);
      const std::uint8_t right = rights[static_cast<std::size_t>(j) * 256 + mark];
      hit[static_cast<std::size_t>(j)] = right;
      r += right;
    }
    // A missing label, or a labels vector shorter than the class, sends the student to the extra
    // table groupCount.
    int g = labels.empty() || static_cast<std::size_t>(i) >= labels.size() ? groupCount : labels[static_cast<std::size_t>(i)];
    if (g < 0 || g >= groupCount) g = groupCount;
    ScoreGroups& t = tables[static_cast<std::size_t>(g)];
    // r counts right answers over k items, so it stays within 0..k, the size of n.
    ++t.n[static_cast<std::size_t>(r)];
    long* row = &t.right[static_cast<std::size_t>(r) * static_cast<std::size_t>(k)];
    for (int j = 0; j < k; ++j) row[j] += hit[static_cast<std::size_t>(j)];
  }
  return tables;
}

}  // namespace veltrane
