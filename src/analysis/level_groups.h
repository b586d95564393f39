// The level-of-thinking groups of page 1: the questions of the test in three
// groups by the level line (mastery and easy, unfinished, discriminating),
// each treated as a small test of its own.
#pragma once

#include <array>
#include <vector>

#include "analysis/run_results.h"
#include "core/analysis_run.h"
#include "core/settings.h"

namespace veltrane {

// The group code of group 1..3: 'A' mastery and easy, 'B' unfinished,
// 'C' discriminating.
char groupCode(int group);

// The question score of a record: the item score (field / 1000) under
// KnowledgeAndJudgment, the number right under KnowledgeOnly.
float questionScore(const ItemStatistics& item, ScoringMode mode);
// The stored integer behind that score; ordering and ties compare it.
long questionScoreField(const ItemStatistics& item, ScoringMode mode);

// Report order of a group: with excluded item columns in the run, records
// outside the stage are dropped first; then highest score first, equal
// scores in ascending item number.
void orderGroupItems(std::vector<ItemStatistics>& items, ScoringMode mode, int excludedItemCount);

// The squared deviations run over every question, zero scores included.
QuestionScoreSummary summariseQuestionScores(const std::vector<ItemStatistics>& items, ScoringMode mode);

// The group scores of the N students (in response-code order) on the item
// columns whose level code is `code` and whose stage-0 mask digit is 1-5.
std::vector<float> groupScores(const AnalysisRun& run, char code);

// The statistics of a group from its students' scores and its records in
// item-number order (records outside the stage count in k, not in the sums).
GroupStatistics groupStatistics(const std::vector<float>& scores, const std::vector<ItemStatistics>& items,
                                const AnalysisRun& run);

// The three groups from the stage-0 statistics and the run's level line, and
// the significance letters their item lists print.
LevelPage levelPageOf(const AnalysisRun& run, const std::vector<ItemStatistics>& stage0Items,
                      const std::array<double, 6>& criticalR, const OptionSettings& options);

}  // namespace veltrane
