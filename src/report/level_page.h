// The level-of-thinking page (TABLE 4.1a): the questions of the test in three
// groups by the level line, each group treated as a small test of its own,
// built through the topic work files and written into LevelTable, where the
// performance profiles read it back.
#pragma once

#include <string>
#include <vector>

#include "core/text_writer.h"
#include "core/context.h"

namespace veltrane {

// Statistics of one group, kept for its column of the page.
struct GroupStatistics {
  float reliability = 0.0f;  // KR20 or alpha of the group; not limited to 0..1
  float sem = 0.0f;
  float sd = 0.0f;           // SD of the students' group scores
  float averagePbr = 0.0f;   // 0 when the PBR sum is not above 0
};

// The group scores of the N students (in response-code order) on the item
// columns whose level code is `code` and whose stage-0 mask digit is 1-5.
std::vector<float> groupScores(const AnalysisRun& run, char code);

// The statistics of a group from its students' scores and its records in
// item-number order (records outside the stage count in k, not in the sums).
GroupStatistics groupStatistics(const std::vector<float>& scores, const std::vector<ItemStatistics>& items,
                                const AnalysisRun& run);

// The seven legend lines closing the page (the reliability line by mode).
std::vector<std::string> levelPageLegend(ScoringMode mode);

// Writes the page into `levelTable` (open for writing; the caller closes
// it). Needs the stage-0 ItemTable, CurrentCriticalR, the stage results, a
// non-empty level line and groupingTopic. Recreates the three work files in
// AppFolder, counts the printed letters into observedLetterCounts, and
// leaves columnCount at 0. Closes with the summary block when a level line
// has been generated since start-up, else with the two score tables.
void writeLevelPage(Context& ctx, TextWriter& levelTable);

}  // namespace veltrane
