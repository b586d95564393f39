#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/context.h"

namespace veltrane {

// One entry of the grade key: a cut-off in whole percent; `exact` when its
// text holds ".0" (percents are then truncated, not rounded, against it).
struct GradeEntry {
  int cutOff = 0;
  bool exact = false;
};

// The parsed grade key: entries 0.., highest grade first. Entry 0 is a grade
// ("AA") only when its cut-off is above 0.
struct GradeKey {
  std::vector<GradeEntry> entries;
  int firstRow() const { return !entries.empty() && entries[0].cutOff > 0 ? 0 : 1; }
  // The entry at `row`, or cut-off 0 and not exact past the last entry.
  GradeEntry at(int row) const;
};

// Parses a grade key such as ",90,80,70,60,0": comma-separated cut-offs
// (rounded to whole percent), at most 13 entries, ending after the first
// entry at index 2 or later whose cut-off is 0. Returns the reason when the
// key cannot grade a class: no grade at all, a cut-off outside 0..100, or more
// grades than the 11 grade rows (0..10) hold.
std::optional<std::string> parseGradeKey(const std::string& text, GradeKey& key);

// How many students fall in each grade row of a stage: rows firstRow ..
// firstRow + counts.size() - 1, from the top grade down to the lowest
// student's. Rows outside that range hold nobody in the stage.
struct GradeCounts {
  int firstRow = 0;
  std::vector<int> counts;
};

// The 19-character label of grade row `row`: a 14-character range and a
// 5-character grade name (" 90%-100%     A    ").
std::string gradeLabel(const GradeKey& key, int row);

// How many students of the stage (ordered, lowest score first) each grade
// row of options.gradeKey holds, from the top grade down to the lowest
// student's. Sets monitor line 1 to "Creating Histogram". A key that cannot
// grade shows "GradeError" and gives none; the run goes on.
std::optional<GradeCounts> gradeStage(Context& ctx);

}  // namespace veltrane
