/*
 * Sorts the class ascending by stage score, moving each line and sequence number with its score,
 * so position N holds the highest. At stage 0 it numbers students from the top down and writes
 * their IDs into the lines. Later stages reuse the numbers that moved along with the sort. It also
 * returns each position's table entry and the mean, sd, skewness and kurtosis of the scores over
 * the whole class.
 */
#include "analysis/ordering.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/text_writer.h"
#include "core/text.h"

namespace veltrane {
namespace {

// Diminishing-gap insertion sort, ascending by score; equal scores are never
// exchanged. `order` records the original index of each position.
void sortByScore(AnalysisRun& run, std::vector<int>& order) {
  const int n = run.studentCount;
  auto swapPositions = [&](int a, int b) {
    const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    std::swap(run.score[i], run.score[j]);
    std::swap(run.studentLines[i], run.studentLines[j]);
    std::swap(run.sequenceNumbers[i], run.sequenceNumbers[j]);
    std::swap(order[i], order[j]);
  };
  float g = static_cast<float>(n);
  for (;;) {
    // The gap roughly halves each round, and the loop ends once g rounds to 1. For n = 10, g runs
    // 5.5, 3.25, 2.125, 1.5625, giving gaps 5, 3, 2 and 1.
    g = 0.5f + g / 2.0f;
    if (wholePart(g + 0.5) == 1) break;
    const int gap = static_cast<int>(wholePart(g));
    for (int start = 1; start <= n - gap; ++start) {
      int i = start;
      // The comparison is strict, so equal scores never swap. The walk back stops before position
      // 0, which is never moved.
      while (run.score[static_cast<std::size_t>(i)] > run.score[static_cast<std::size_t>(i + gap)]) {
        swapPositions(i, i + gap);
        if (i - gap < 1) break;
        i -= gap;
      }
    }
  }
}

template <typename T>
void ensureRoom(std::vector<T>& list, int n) {
  // The list only grows to n + 1 and never shrinks.
  if (static_cast<int>(list.size()) < n + 1) list.resize(static_cast<std::size_t>(n) + 1);
}

}  // namespace

std::string sequenceId(int number) { return "OPTD" + format(number, "00000"); }

StageOrder orderStudents(Context& ctx) {
  AnalysisRun& run = ctx.run;
  const int n = run.studentCount;
  ensureRoom(run.score, n);
  ensureRoom(run.sequenceNumbers, n);
  ensureRoom(run.rightCount, n);
  ensureRoom(run.wrongCount, n);
  while (static_cast<int>(run.studentLines.size()) < n + 1) run.studentLines.emplace_back();

  // order maps each position to the student's index before sorting. rightCount and wrongCount are
  // not moved by the sort, so they are read at that index.
  std::vector<int> order(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) order[static_cast<std::size_t>(i)] = i;
  sortByScore(run, order);

  const int stage = run.stage;
  StageOrder result;
  result.students.assign(static_cast<std::size_t>(std::max(n, 0)), StudentScore{});
  auto entry = [&](int position) -> StudentScore& { return result.students[static_cast<std::size_t>(position - 1)]; };
  auto percentOf = [&](int k) {
    return static_cast<int>(wholePart(run.score[static_cast<std::size_t>(k)] * run.percentPerPoint + 0.5));
  };
  // Positions beyond the table's room get no entries (the intake keeps N <= 200).
  const int tableRows = std::min(n, kStudentRoom);
  if (stage == 0) {
    int next = 0;
    // Numbering runs from position N down, so the highest score gets number 1.
    for (int k = n; k >= 1; --k) {
      const auto at = static_cast<std::size_t>(k);
      // The student's counts stand at the index scoring gave it.
      const auto m = static_cast<std::size_t>(order[at]);
      if (run.wrongCount[m] + run.rightCount[m] == 0) {
        run.sequenceNumbers[at] = 0;  // answered nothing scored: no number, no entries
        continue;
      }
      ++next;
      run.sequenceNumbers[at] = next;
      std::string& line = run.studentLines[at];
      // The sequence ID replaces columns 1 to 9, and column 10 onward is kept.
      line = sequenceId(next) + midToEnd(line, 10);
      // The number comes back from columns 7 to 9 of the new ID. For next = 12, "OPTD00012" gives
      // "012", which is 12.
      if (k <= tableRows) entry(k) = StudentScore{static_cast<int>(leadingNumber(mid(line, 7, 3))), percentOf(k)};
    }
  } else {
    for (int k = tableRows; k >= 1; --k) {
      const int number = run.sequenceNumbers[static_cast<std::size_t>(k)];
      // A zero sequence number, left from stage 0, keeps a percent of 0.
      entry(k) = StudentScore{number, number > 0 ? percentOf(k) : 0};
    }
  }

  // Summary over every student of the class, zero scores included.
  float sum = 0.0f;
  for (int k = 1; k <= n; ++k) sum += run.score[static_cast<std::size_t>(k)];
  const float mean = n > 0 ? sum / static_cast<float>(n) : 0.0f;
  float ss = 0.0f, s3 = 0.0f, s4 = 0.0f;
  for (int k = 1; k <= n; ++k) {
    const float d = run.score[static_cast<std::size_t>(k)] - mean;
    const float d2 = d * d;
    ss += d2;
    s3 += d2 * d;
    s4 += d2 * d2;
  }
  // The sd divides by n − 1.
  const float sd = n > 1 ? std::sqrt(ss / static_cast<float>(n - 1)) : 0.0f;

  const bool oneItem = run.stageItemCount <= 1;
  ScoreSummary& summary = result.scores;
  summary.studentCount = n;
  summary.mean = mean;
  summary.meanPercent = mean * run.percentPerPoint;
  // With one scored item or fewer, sd, skewness and kurtosis stay at their defaults.
  if (!oneItem) {
    summary.sd = sd;
    summary.sdPercent = sd * run.percentPerPoint;
  }
  // Without spread skewness and kurtosis are undefined.
  if (!(oneItem || ss <= 0.0f || n < 1)) {
    const float fn = static_cast<float>(n);
    // Skewness and kurtosis use the variance with n, and kurtosis is reported as excess, with 3
    // subtracted.
    const float variance = ss / fn;
    summary.skewness = (s3 / fn) / (variance * std::sqrt(variance));
    summary.kurtosis = (s4 / fn) / (variance * variance) - 3.0f;
  }
  result.sumSquares = ss;
  return result;
}

}  // namespace veltrane
