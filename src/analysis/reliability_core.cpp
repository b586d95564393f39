#include "analysis/reliability_core.h"

#include <algorithm>

#include "core/text_writer.h"
#include "core/text.h"
#include "analysis/stage_mask.h"
#include "analysis/versions.h"

namespace veltrane {

namespace {

bool isScored(char digit) { return maskDigitValue(digit) > 0; }

enum class Mark : unsigned char { Wrong, Omitted, Right };

const std::string& studentLine(const ReliabilityInput& in, int student) {
  static const std::string none;
  if (student < 0 || static_cast<std::size_t>(student) >= in.studentLines.size()) return none;
  return in.studentLines[static_cast<std::size_t>(student)];
}

// The 0-based version of the student's line in the scoring rule.
int versionIndexOf(const ReliabilityInput& in, int student) {
  const std::string& line = studentLine(in, student);
  const int keyCount = std::min(in.versionCount, static_cast<int>(in.versionKeys.size()) - 1);
  const int version = versionOfLine(line, in.versionCount, keyCount);
  if (version < 1 || version > keyCount) {
    std::string text = "Student line " + std::to_string(student) + " ends in ";
    if (line.empty()) {
      text += "nothing";
    } else {
      text += '"';
      text += line.back();
      text += '"';
    }
    text += ", which names no version of the answer key.";
    throw ReliabilityInputError(text);
  }
  return version - 1;
}

// A column the student's line does not reach is a blank: an omitted answer.
Mark markAt(const ReliabilityInput& in, const std::string& line, int version, int column) {
  switch (in.rule.code(version, column - 10, charAt(line, column))) {
    case ScoringRule::Right: return Mark::Right;
    case ScoringRule::Omitted: return Mark::Omitted;
    case ScoringRule::Wrong: break;
  }
  return Mark::Wrong;
}

// The input with its rule: the plain keys' rule when the caller gave none.
const ReliabilityInput& withRule(const ReliabilityInput& given, ReliabilityInput& filled) {
  if (!given.rule.empty() || given.lastColumn <= 10) return given;
  filled = given;
  filled.rule = ruleOfVersionKeys(given.versionKeys, given.lastColumn);
  return filled;
}

// Percent right of an item: p x 100 in single precision, rounded half up.
long percentOf(float p) { return roundHalfUp(static_cast<double>(p * 100.0f)); }

DropResult startTable(const std::string& stageMask, int itemCount, float fullReliability) {
  DropResult t;
  t.itemCount = itemCount;
  // Rows 0..k+1: TABLE R1 reads rows up to 2h + 1 <= k + 1, the last drop
  // leaves its mask in row k + 1.
  const auto rowCount = static_cast<std::size_t>(itemCount) + 2;
  t.rows.assign(rowCount, DropRow{});
  t.values.assign(rowCount, 0.0f);
  t.dropped.assign(rowCount, 0);
  t.rows[0] = DropRow{DropRow::Kind::FullTest, 0, 0, fullReliability, stageMask};
  t.values[0] = fullReliability;
  t.rows[1].mask = stageMask;
  return t;
}

// Row r drops `column`; its mask goes on to row r + 1.
void fillDrop(DropResult& t, int r, int column, long percent, float value) {
  DropRow& row = t.rows[static_cast<std::size_t>(r)];
  row.kind = DropRow::Kind::Drop;
  row.item = column - 10;
  row.percent = percent;
  row.reliability = value;
  row.mask[static_cast<std::size_t>(column - 1)] = '0';
  t.values[static_cast<std::size_t>(r)] = value;
  t.dropped[static_cast<std::size_t>(r)] = 1;
  t.rows[static_cast<std::size_t>(r) + 1].mask = row.mask;
}

// No trial of the scan left a reliability above 0: nothing is dropped.
void fillNoDrop(DropResult& t, int r) {
  DropRow& row = t.rows[static_cast<std::size_t>(r)];
  row.kind = DropRow::Kind::NoDrop;
  row.item = t.rows[static_cast<std::size_t>(r) - 1].item;
  row.percent = t.rows[static_cast<std::size_t>(r) - 1].percent;
  row.reliability = 0.0f;
  t.rows[static_cast<std::size_t>(r) + 1].mask = row.mask;
}

// The items still in the final mask fill the rows that dropped nothing (all
// of them at the end of the table), in column order. Counting the rows by
// whether they dropped keeps a real drop whose reliability prints as "0.000"
// in the table.
void listRemainingItems(DropResult& t, int lastColumn, const std::vector<long>& percentByColumn) {
  const int k = t.itemCount;
  int r = k + 1;
  while (r - 1 >= 1 && !t.dropped[static_cast<std::size_t>(r) - 1]) --r;
  const std::string& finalMask = t.rows[static_cast<std::size_t>(k) + 1].mask;
  for (int c = 11; c <= lastColumn && r <= k; ++c) {
    if (!isScored(charAt(finalMask, c))) continue;
    DropRow& row = t.rows[static_cast<std::size_t>(r)];
    row.kind = DropRow::Kind::Remaining;
    row.item = c - 10;
    row.percent = percentByColumn[static_cast<std::size_t>(c)];
    row.reliability = 0.0f;
    t.values[static_cast<std::size_t>(r)] = 0.0f;
    ++r;
  }
}

int lowestMasteryBand(const ReliabilityInput& in) {
  // Every band at or below 0 holds every item: band 0 does their work.
  return std::max(in.masteryPercent, 0);
}

// ---------------------------------------------------------------------------
// The fast ranking. Per item (in column order) it keeps every student's
// contribution (1 right, 0.5 blank under knowledge-and-judgment scoring,
// else 0) and their total; per student the score over the items still in.
// A trial's student score is that score minus the trial item's contribution:
// both are multiples of 0.5 far below 2^23, so the difference is exactly the
// float that summing the remaining columns gives.
class TrialScorer {
public:
  explicit TrialScorer(const ReliabilityInput& in)
      : n_(std::max(in.studentCount, 0)), judgment_(in.scoringMode == ScoringMode::KnowledgeAndJudgment) {
    for (int c = 11; c <= in.lastColumn; ++c)
      if (isScored(charAt(in.stageMask, c))) columns_.push_back(c);
    k_ = static_cast<int>(columns_.size());
    const auto n = static_cast<std::size_t>(n_);
    contribution_.assign(static_cast<std::size_t>(k_) * n, 0.0f);
    std::vector<int> right(static_cast<std::size_t>(k_), 0);
    for (int i = 1; i <= n_; ++i) {
      const std::string& line = studentLine(in, i);
      const int version = versionIndexOf(in, i);
      for (int t = 0; t < k_; ++t) {
        const Mark m = markAt(in, line, version, columns_[static_cast<std::size_t>(t)]);
        float x = 0.0f;
        if (m == Mark::Right) {
          x = 1.0f;
          ++right[static_cast<std::size_t>(t)];
        } else if (m == Mark::Omitted && judgment_) {
          x = 0.5f;
        }
        contribution_[static_cast<std::size_t>(t) * n + static_cast<std::size_t>(i - 1)] = x;
      }
    }

    score_.assign(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
      for (int t = 0; t < k_; ++t) score_[i] += contribution_[static_cast<std::size_t>(t) * n + i];
    total_ = 0.0f;
    for (float s : score_) total_ += s;
    itemTotal_.assign(static_cast<std::size_t>(k_), 0.0f);
    for (int t = 0; t < k_; ++t)
      for (std::size_t i = 0; i < n; ++i) itemTotal_[static_cast<std::size_t>(t)] += contributionOf(t)[i];
    // Half-point sums stay exact while twice the largest total fits in 24 bits.
    exactTotals_ = 2LL * n_ * k_ <= (1LL << 24);

    p_.assign(static_cast<std::size_t>(k_), 0.0f);
    itemTerm_.assign(static_cast<std::size_t>(k_), 0.0f);
    for (int t = 0; t < k_; ++t) {
      const auto u = static_cast<std::size_t>(t);
      if (n_ < 1) continue;
      if (!judgment_) {
        p_[u] = static_cast<float>(right[u]) / static_cast<float>(n_);
        const float q = 1.0f - p_[u];
        itemTerm_[u] = p_[u] * q;
      } else {
        float sumX = 0.0f, sumX2 = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
          const float x = contributionOf(t)[i];
          sumX += x;
          sumX2 += x * x;
        }
        p_[u] = sumX / static_cast<float>(n_);
        float variance = 0.0f;
        if (n_ >= 2) variance = (sumX2 - sumX * sumX / static_cast<float>(n_)) / static_cast<float>(n_ - 1);
        itemTerm_[u] = variance > 0.0f ? variance : 0.0f;
      }
    }
    alive_.assign(static_cast<std::size_t>(k_), 1);
    aliveCount_ = k_;
  }

  int itemCount() const { return k_; }
  int column(int t) const { return columns_[static_cast<std::size_t>(t)]; }
  float p(int t) const { return p_[static_cast<std::size_t>(t)]; }
  bool alive(int t) const { return alive_[static_cast<std::size_t>(t)] != 0; }

  // Reliability of the items still in, less item t (t < 0: none removed).
  float reliabilityWithout(int t) const {
    const int itemsLeft = aliveCount_ - (t >= 0 ? 1 : 0);
    if (n_ < 1) return 0.0f;
    const auto n = static_cast<std::size_t>(n_);
    const float* removed = t >= 0 ? contributionOf(t) : nullptr;

    float sum = 0.0f;
    if (exactTotals_) {
      sum = t >= 0 ? total_ - itemTotal_[static_cast<std::size_t>(t)] : total_;
    } else {
      for (std::size_t i = 0; i < n; ++i) sum += removed ? score_[i] - removed[i] : score_[i];
    }
    const float mean = sum / static_cast<float>(n_);
    float ss = 0.0f;
    if (removed) {
      for (std::size_t i = 0; i < n; ++i) {
        const float d = (score_[i] - removed[i]) - mean;
        ss += d * d;
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const float d = score_[i] - mean;
        ss += d * d;
      }
    }
    float terms = 0.0f;
    for (int u = 0; u < k_; ++u)
      if (u != t && alive_[static_cast<std::size_t>(u)]) terms += itemTerm_[static_cast<std::size_t>(u)];
    return judgment_ ? alphaCoefficient(itemsLeft, terms, ss, n_) : kr20Coefficient(itemsLeft, terms, ss, n_);
  }

  void drop(int t) {
    const float* removed = contributionOf(t);
    for (std::size_t i = 0; i < score_.size(); ++i) score_[i] -= removed[i];
    total_ -= itemTotal_[static_cast<std::size_t>(t)];
    alive_[static_cast<std::size_t>(t)] = 0;
    --aliveCount_;
  }

private:
  const float* contributionOf(int t) const {
    return contribution_.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(n_);
  }

  int n_;
  bool judgment_;
  int k_ = 0;
  std::vector<int> columns_;          // scored columns in column order; item t sits in columns_[t]
  std::vector<float> contribution_;   // [t * n + i]: student i's points on item t
  std::vector<float> itemTotal_;      // sum of contribution_ over the students
  std::vector<float> p_;              // difficulty: fraction right, or mean item score
  std::vector<float> itemTerm_;       // pq under KR20, the item variance under alpha
  std::vector<float> score_;          // per student, over the items still in
  std::vector<char> alive_;
  int aliveCount_ = 0;
  float total_ = 0.0f;
  bool exactTotals_ = true;
};

// ---------------------------------------------------------------------------
// The reference: every trial rescores the whole class from the answer text
// against the working mask, exactly as the steps read.
class ReferenceScorer {
public:
  explicit ReferenceScorer(const ReliabilityInput& in)
      : in_(in),
        n_(std::max(in.studentCount, 0)),
        judgment_(in.scoringMode == ScoringMode::KnowledgeAndJudgment),
        p_(static_cast<std::size_t>(std::max(in.lastColumn, 0)) + 1, 0.0f),
        variance_(p_.size(), 0.0f) {}

  float p(int column) const { return p_[static_cast<std::size_t>(column)]; }

  // The reliability of `mask`. The first call (the full test) also measures
  // the item variances that alpha reuses.
  float reliability(const std::string& mask, bool first) {
    const int lastColumn = in_.lastColumn;
    int itemCount = 0;
    for (int c = 11; c <= lastColumn; ++c)
      if (isScored(charAt(mask, c))) ++itemCount;
    if (n_ < 1) return 0.0f;

    std::vector<float> score(static_cast<std::size_t>(n_) + 1, 0.0f);
    std::vector<int> right(static_cast<std::size_t>(lastColumn) + 1, 0);
    for (int i = 1; i <= n_; ++i) {
      const std::string& line = studentLine(in_, i);
      const int version = versionIndexOf(in_, i);
      float s = 0.0f;
      for (int c = 11; c <= lastColumn; ++c) {
        if (!isScored(charAt(mask, c))) continue;
        const Mark m = markAt(in_, line, version, c);
        if (m == Mark::Right) {
          s += 1.0f;
          ++right[static_cast<std::size_t>(c)];
        } else if (m == Mark::Omitted && judgment_) {
          s += 0.5f;
        }
      }
      score[static_cast<std::size_t>(i)] = s;
    }
    float sum = 0.0f;
    for (int i = 1; i <= n_; ++i)
      if (score[static_cast<std::size_t>(i)] != 0.0f) sum += score[static_cast<std::size_t>(i)];
    const float mean = sum / static_cast<float>(n_);
    float ss = 0.0f;
    for (int i = 1; i <= n_; ++i) {
      const float d = score[static_cast<std::size_t>(i)] - mean;
      ss += d * d;
    }

    if (!judgment_) {
      float sumPq = 0.0f;
      for (int c = 11; c <= lastColumn; ++c) {
        if (!isScored(charAt(mask, c))) continue;
        float& p = p_[static_cast<std::size_t>(c)];
        p = static_cast<float>(right[static_cast<std::size_t>(c)]) / static_cast<float>(n_);
        const float q = 1.0f - p;
        sumPq += p * q;
      }
      return kr20Coefficient(itemCount, sumPq, ss, n_);
    }

    if (first) {
      for (int c = 11; c <= lastColumn; ++c) {
        if (!isScored(charAt(mask, c))) continue;
        float sumX = 0.0f, sumX2 = 0.0f;
        for (int i = 1; i <= n_; ++i) {
          const Mark m = markAt(in_, studentLine(in_, i), versionIndexOf(in_, i), c);
          const float x = m == Mark::Right ? 1.0f : m == Mark::Omitted ? 0.5f : 0.0f;
          sumX += x;
          sumX2 += x * x;
        }
        p_[static_cast<std::size_t>(c)] = sumX / static_cast<float>(n_);
        float variance = 0.0f;
        if (n_ >= 2) variance = (sumX2 - sumX * sumX / static_cast<float>(n_)) / static_cast<float>(n_ - 1);
        variance_[static_cast<std::size_t>(c)] = variance > 0.0f ? variance : 0.0f;
      }
    }
    float sumVariances = 0.0f;
    for (int c = 11; c <= lastColumn; ++c)
      if (isScored(charAt(mask, c))) sumVariances += variance_[static_cast<std::size_t>(c)];
    return alphaCoefficient(itemCount, sumVariances, ss, n_);
  }

private:
  const ReliabilityInput& in_;
  int n_;
  bool judgment_;
  std::vector<float> p_;         // by column
  std::vector<float> variance_;  // by column, alpha only
};

}  // namespace


float kr20Coefficient(int itemCount, float sumPq, float sumSquares, int studentCount) {
  if (!(sumSquares > 0.0f) || itemCount <= 1 || studentCount < 1) return 0.0f;
  return static_cast<float>(itemCount) / static_cast<float>(itemCount - 1) *
         (1.0f - sumPq / (sumSquares / static_cast<float>(studentCount)));
}

float alphaCoefficient(int itemCount, float sumVariances, float sumSquares, int studentCount) {
  if (!(sumSquares > 0.0f) || itemCount <= 1 || studentCount < 2) return 0.0f;
  return static_cast<float>(itemCount) / static_cast<float>(itemCount - 1) *
         (1.0f - sumVariances / (sumSquares / static_cast<float>(studentCount - 1)));
}

DropResult rankItemsByReliability(const ReliabilityInput& given, const ScanObserver& onScan) {
  ReliabilityInput filled;
  const ReliabilityInput& in = withRule(given, filled);
  TrialScorer scorer(in);
  const int k = scorer.itemCount();
  DropResult t = startTable(in.stageMask, k, scorer.reliabilityWithout(-1));
  std::vector<long> percent(static_cast<std::size_t>(k));
  for (int u = 0; u < k; ++u) percent[static_cast<std::size_t>(u)] = percentOf(scorer.p(u));

  // One scan: the candidate whose removal leaves the strictly highest
  // reliability above 0 (ties keep the lower column), or -1.
  auto bestTrial = [&](int band, int& candidates) {
    float best = 0.0f;
    int bestItem = -1;
    candidates = 0;
    for (int u = 0; u < k; ++u) {
      if (!scorer.alive(u) || percent[static_cast<std::size_t>(u)] < band) continue;
      ++candidates;
      const float value = scorer.reliabilityWithout(u);
      if (value > best) {
        best = value;
        bestItem = u;
      }
    }
    return std::pair<int, float>{bestItem, best};
  };
  auto dropItem = [&](int r, int u, float value) {
    fillDrop(t, r, scorer.column(u), percent[static_cast<std::size_t>(u)], value);
    scorer.drop(u);
  };

  int r = 1;
  if (in.masteryFirst) {
    for (int band = 100; band >= lowestMasteryBand(in); --band) {
      while (r <= k) {
        if (onScan) onScan(k - r);
        int candidates = 0;
        const auto [u, value] = bestTrial(band, candidates);
        // No candidate, or none whose removal leaves a reliability above 0:
        // the band drops nothing and the next band follows.
        if (u < 0) break;
        dropItem(r, u, value);
        ++r;
        ++t.masteryDrops;
        if (candidates <= 1) break;
      }
    }
  }

  // Once a scan drops nothing, every later scan sees the same items and
  // drops nothing either: those scans need no trials.
  bool stalled = false;
  for (; r <= k; ++r) {
    if (onScan) onScan(k - r);
    int candidates = 0;
    const auto [u, value] = stalled ? std::pair<int, float>{-1, 0.0f} : bestTrial(0, candidates);
    if (u >= 0) {
      dropItem(r, u, value);
    } else {
      fillNoDrop(t, r);
      stalled = true;
    }
  }

  std::vector<long> percentByColumn(static_cast<std::size_t>(std::max(in.lastColumn, 0)) + 1, 0);
  for (int u = 0; u < k; ++u)
    percentByColumn[static_cast<std::size_t>(scorer.column(u))] = percent[static_cast<std::size_t>(u)];
  listRemainingItems(t, in.lastColumn, percentByColumn);
  return t;
}

DropResult rankItemsByReliabilityReference(const ReliabilityInput& given, const ScanObserver& onScan) {
  ReliabilityInput filled;
  const ReliabilityInput& in = withRule(given, filled);
  ReferenceScorer scorer(in);
  const int lastColumn = in.lastColumn;
  const int k = countScoredItems(in.stageMask, lastColumn);
  DropResult t = startTable(in.stageMask, k, scorer.reliability(in.stageMask, true));
  std::string working = in.stageMask;

  // Trial-removes every column of the working mask that `isCandidate`
  // accepts, one after the other, and keeps the strictly best reliability.
  struct Scan {
    int candidates = 0;
    int bestColumn = 0;
    float best = 0.0f;
    float bestP = 0.0f;
  };
  auto scan = [&](int band) {
    Scan s;
    int previous = 0;
    for (int c = 11; c <= lastColumn; ++c) {
      if (!isScored(charAt(working, c))) continue;
      if (percentOf(scorer.p(c)) < band) continue;
      ++s.candidates;
      working[static_cast<std::size_t>(c - 1)] = '0';
      if (previous) working[static_cast<std::size_t>(previous - 1)] = '1';
      previous = c;
      const float value = scorer.reliability(working, false);
      if (value > s.best) {
        s.best = value;
        s.bestColumn = c;
        s.bestP = scorer.p(c);
      }
    }
    return s;
  };

  int r = 1;
  if (in.masteryFirst) {
    for (int band = 100; band >= lowestMasteryBand(in); --band) {
      while (r <= k) {
        if (onScan) onScan(k - r);
        const Scan s = scan(band);
        if (s.candidates == 0) break;
        if (s.bestColumn == 0) {
          working = t.rows[static_cast<std::size_t>(r)].mask;  // undo the last trial
          break;
        }
        fillDrop(t, r, s.bestColumn, percentOf(s.bestP), s.best);
        working = t.rows[static_cast<std::size_t>(r) + 1].mask;
        ++r;
        ++t.masteryDrops;
        if (s.candidates <= 1) break;
      }
    }
  }

  while (r <= k) {
    if (onScan) onScan(k - r);
    const Scan s = scan(0);
    if (s.bestColumn != 0)
      fillDrop(t, r, s.bestColumn, percentOf(s.bestP), s.best);
    else
      fillNoDrop(t, r);
    working = t.rows[static_cast<std::size_t>(r) + 1].mask;
    ++r;
  }

  std::vector<long> percentByColumn(static_cast<std::size_t>(std::max(lastColumn, 0)) + 1, 0);
  for (int c = 11; c <= lastColumn; ++c)
    if (isScored(charAt(in.stageMask, c))) percentByColumn[static_cast<std::size_t>(c)] = percentOf(scorer.p(c));
  listRemainingItems(t, lastColumn, percentByColumn);
  return t;
}

}  // namespace veltrane
