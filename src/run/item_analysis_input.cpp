/*
 * Builds the item analysis input from a finished run's results. The stage-0 mask, the version keys
 * and the student answers are cut down to the item columns, which start at column 11 and end at
 * lastColumn. The masks of stages 1 to 5 are rebuilt: Reliability mode takes them from the drop
 * table rows that leave 50, 40, 30, 20 or 10 items, and Discrimination mode zeroes items step by
 * step by their stage-0 letters. A stage with no items left gets no mask.
 */
#include "run/item_analysis_input.h"

#include "analysis/critical_r.h"
#include "core/encoding.h"
#include "core/text.h"
#include "analysis/stage_mask.h"

namespace veltrane {

namespace {

// Mask digits of columns 11 .. lastColumn.
std::string itemDigits(const std::string& mask, int lastColumn) {
  // Item k sits at column 10 + k; e.g. lastColumn 60 gives 50 digits, padded with spaces when the
  // mask is shorter.
  return padRight(mid(mask, 11, lastColumn - 10), lastColumn - 10);
}

// Discrimination mode narrows the mask stage by stage by the stage-0 letters.
bool dropsAtStage(int stage, char letter) {
  switch (stage) {
    // Each case adds one letter class, and the caller carries the mask forward, so stage 3 has
    // also lost the blanks and the E items.
    case 1: return letter == ' ';
    case 2: return letter == 'E' || letter == ' ';
    case 3: return letter == 'D';
    case 4: return letter == 'C';
    case 5: return letter == 'B';
    default: return false;
  }
}

}  // namespace

ItemAnalysisInput itemAnalysisInputFrom(const RunResults& results) {
  const OptionSettings& options = results.options;
  ItemAnalysisInput in;
  in.title = results.title;
  in.optimize = options.reliabilityMode() ? "Reliability" : "Discrimination";
  in.scoringMode = results.scoringMode;
  const int lastColumn = results.lastColumn;
  const std::string& stage0Mask = results.stages[0].mask;
  in.itemCount = lastColumn - 10;
  in.scored = itemDigits(stage0Mask, lastColumn);
  const int versionCount = results.versionCount;
  for (int v = 1; v <= versionCount; ++v)
    in.versionKeys.push_back(padRight(mid(midToEnd(lineOr(results.versionKeys, v), 5), 11, in.itemCount), in.itemCount));
  const int n = results.studentCount;
  in.ids.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const std::string line = lineOr(results.students, i);
    int version = 0;
    if (versionCount > 1 && !line.empty()) {
      // A trailing letter A, B, ... picks version 0, 1, ...; any other last character, or a letter
      // beyond versionCount, leaves version 0.
      const int letter = static_cast<unsigned char>(line.back()) - 65;
      if (letter >= 0 && letter < versionCount) version = letter;
    }
    // The first nine characters are the student's ID, trimmed and converted to UTF-8; the answers
    // start at column 11.
    in.addStudent(textAsUtf8(trimRight(left(line, 9))), version, mid(line, 11, in.itemCount));
  }
  in.masteryPercent = options.masteryPercent;
  in.criticalR = results.criticalR;
  if (results.gradeKey) in.gradeKey = *results.gradeKey;

  // Stages 1..5.
  const int k0 = countScoredItems(stage0Mask, lastColumn);
  const std::vector<DropRow>& dropTable = results.dropTable;
  if (options.reliabilityMode()) {
    // Row r of the drop table holds the state after r removals, so row k0 - size leaves `size`
    // items; e.g. 45 scored items give rows -5 (no mask), 5, 15, 25 and 35.
    static const int kSizes[] = {50, 40, 30, 20, 10};
    for (int size : kSizes) {
      const int row = k0 - size;
      if (row < 0 || row >= static_cast<int>(dropTable.size()))
        in.stageMasks.emplace_back(std::nullopt);
      else
        in.stageMasks.emplace_back(itemDigits(dropTable[static_cast<std::size_t>(row)].mask, lastColumn));
    }
    // The rows run from none removed up to k0 removed, bounded by the table's size.
    for (int r = 0; r <= k0 && r < static_cast<int>(dropTable.size()); ++r) {
      const DropRow& row = dropTable[static_cast<std::size_t>(r)];
      DropStep step;
      step.removed = r;
      step.item = row.item;
      // Remaining and Blank rows carry no reliability value, so step.reliability stays unset for
      // them.
      if (row.kind != DropRow::Kind::Remaining && row.kind != DropRow::Kind::Blank)
        step.reliability = static_cast<double>(row.reliability);
      step.percent = static_cast<int>(row.percent);
      in.dropTable.push_back(step);
    }
  } else {
    std::string mask = in.scored;
    std::string letters(static_cast<std::size_t>(in.itemCount), ' ');
    const std::vector<ItemStatistics>& items = results.stages[0].items;
    // Statistics are indexed from 1, so index 0 is skipped; items not included keep a blank letter
    // and are dropped from stage 1 on.
    for (int item = 1; item <= in.itemCount && item < static_cast<int>(items.size()); ++item)
      if (items[static_cast<std::size_t>(item)].included == 1)
        letters[static_cast<std::size_t>(item - 1)] = items[static_cast<std::size_t>(item)].letter;
    for (int stage = 1; stage <= 5; ++stage) {
      for (int c = 0; c < in.itemCount; ++c)
        if (dropsAtStage(stage, letters[static_cast<std::size_t>(c)])) mask[static_cast<std::size_t>(c)] = '0';
      // Ten spaces put the mask back at column 11, so countScoredItems sees the same layout as the
      // run's own masks.
      if (countScoredItems(std::string(10, ' ') + mask, lastColumn) == 0)
        in.stageMasks.emplace_back(std::nullopt);
      else
        in.stageMasks.emplace_back(mask);
    }
  }
  return in;
}

}  // namespace veltrane
