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
    g = 0.5f + g / 2.0f;
    if (wholePart(g + 0.5) == 1) break;
    const int gap = static_cast<int>(wholePart(g));
    for (int start = 1; start <= n - gap; ++start) {
      int i = start;
      while (run.score[static_cast<std::size_t>(i)] > run.score[static_cast<std::size_t>(i + gap)]) {
        swapPositions(i, i + gap);
        if (i - gap < 1) break;
        i -= gap;
      }
    }
  }
}

std::string valueCell(float value) { return format(value, "    000.0"); }

// Skewness and kurtosis cells: one blank less in front of a negative value.
std::string shapeCell(float value) {
  const std::string text = format(value, "0.000");
  return (startsWith(text, "-") ? "   " : "    ") + text;
}

template <typename T>
void ensureRoom(std::vector<T>& list, int n) {
  if (static_cast<int>(list.size()) < n + 1) list.resize(static_cast<std::size_t>(n) + 1);
}

}  // namespace

std::string sequenceId(int number) { return "OPTD" + format(number, "00000"); }

void orderStudents(Context& ctx) {
  AnalysisRun& run = ctx.run;
  const int n = run.studentCount;
  ensureRoom(run.score, n);
  ensureRoom(run.sequenceNumbers, n);
  ensureRoom(run.rightCount, n);
  ensureRoom(run.wrongCount, n);
  while (static_cast<int>(run.studentLines.size()) < n + 1) run.studentLines.emplace_back();

  std::vector<int> order(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) order[static_cast<std::size_t>(i)] = i;
  sortByScore(run, order);

  const int stage = run.stage;
  auto percentOf = [&](int k) {
    return static_cast<int>(wholePart(run.score[static_cast<std::size_t>(k)] * run.percentPerPoint + 0.5));
  };
  // Positions beyond the table's room get no entries (the intake keeps N <= 200).
  const int tableRows = std::min(n, kStudentRoom);
  if (stage == 0) {
    int next = 0;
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
      line = sequenceId(next) + midToEnd(line, 10);
      if (k <= tableRows) {
        run.stageStudentTable.at(1, k, 0) = static_cast<int>(leadingNumber(mid(line, 7, 3)));
        run.stageStudentTable.at(2, k, 0) = percentOf(k);
      }
    }
  } else {
    for (int k = tableRows; k >= 1; --k) {
      const int number = run.sequenceNumbers[static_cast<std::size_t>(k)];
      run.stageStudentTable.at(1, k, stage) = number;
      run.stageStudentTable.at(2, k, stage) = number > 0 ? percentOf(k) : 0;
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
  const float sd = n > 1 ? std::sqrt(ss / static_cast<float>(n - 1)) : 0.0f;

  const bool oneItem = run.stageItemCount <= 1;
  auto& lines = run.stageSummaryLines;
  lineAt(lines, 1) += format(n, "    @@@  ");
  lineAt(lines, 2) += valueCell(mean);
  lineAt(lines, 3) += valueCell(mean * run.percentPerPoint);
  lineAt(lines, 4) += oneItem ? kDashCell : valueCell(sd);
  lineAt(lines, 5) += oneItem ? kDashCell : valueCell(sd * run.percentPerPoint);
  if (oneItem || ss <= 0.0f || n < 1) {
    // No spread: skewness and kurtosis are undefined.
    lineAt(lines, 6) += kDashCell;
    lineAt(lines, 7) += kDashCell;
  } else {
    const float fn = static_cast<float>(n);
    const float variance = ss / fn;
    const float skewness = (s3 / fn) / (variance * std::sqrt(variance));
    const float kurtosis = (s4 / fn) / (variance * variance) - 3.0f;
    lineAt(lines, 6) += shapeCell(skewness);
    lineAt(lines, 7) += shapeCell(kurtosis);
  }

  run.stageStudentCount = n;
  run.stageMean = mean;
  run.stageSd = sd;
  run.stageSumSquares = ss;
}

}  // namespace veltrane
