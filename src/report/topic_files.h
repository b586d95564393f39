// The topic work files of the level-of-thinking page: Topic1R.TXT (the
// questions of each group), Topic1H.TXT (question scores by frequency) and
// STopic1H.TXT (student group scores by frequency), kept in AppFolder.
//
// Each file holds one 26-character column per group, group 1 in columns 1-26,
// group 2 in 27-52, group 3 in 53-78. The first group's column creates the
// file; a later group's column is merged beside the old lines (mergeColumn).
// The column builders are pure; putColumn does the file work.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/level_groups.h"
#include "analysis/run_results.h"
#include "core/analysis_run.h"
#include "core/app_folder.h"
#include "core/ui.h"

namespace veltrane {

inline constexpr int kColumnWidth = 26;
inline constexpr const char* kTopicItemsFile = "Topic1R.TXT";
inline constexpr const char* kTopicQuestionFile = "Topic1H.TXT";
inline constexpr const char* kTopicStudentFile = "STopic1H.TXT";

// What the Topic1R column needs besides the ordered records.
struct ItemListContext {
  int studentCount = 0;  // N
  ScoringMode scoringMode = ScoringMode::KnowledgeOnly;
  std::array<double, 6> criticalR{};
  int discrimLevelCode = 0;
};

// The Topic1R.TXT column of group 1..3: AVG and SD lines, the group title,
// the column heading, an underline and one row per record. Each positive
// significance letter printed adds one to observedLetterCounts.
std::vector<std::string> itemListColumn(const std::vector<ItemStatistics>& ordered, int group,
                                        const ItemListContext& c, const QuestionScoreSummary& summary,
                                        std::array<int, 5>& observedLetterCounts);

// Frequency rows of whole-number values sorted from highest to lowest: one
// row per value from the highest down to the lowest, values nobody has
// included with frequency 0. percent = wholePart(value x 100 / divisor + 0.5),
// 0 when divisor is 0. The bar shows one "X" per element, at most `cap`,
// then an "M" when the frequency exceeds the cap.
std::vector<std::string> frequencyRows(const std::vector<long>& valuesHighFirst, int divisor, int cap);

// The Topic1H.TXT column: the group's questions counted by number right.
std::vector<std::string> questionTableColumn(const std::vector<ItemStatistics>& ordered, int group,
                                             float meanQuestionScore, int studentCount);

// The STopic1H.TXT column: the students counted by group score.
// `groupScoresHighFirst` holds the N group scores, highest first; k is the
// number of questions in the ordered group list.
std::vector<std::string> studentTableColumn(const std::vector<float>& groupScoresHighFirst, int group,
                                            int questionCount, float meanStudentScore, int studentCount);

// The merge rule: old line i padded with blanks to columnCount x 26, then
// the column's line i. Old lines that are missing stand as columnCount x 26
// blanks; a missing column line as 26 blanks.
std::vector<std::string> mergeColumn(const std::vector<std::string>& oldLines,
                                     const std::vector<std::string>& column, int columnCount);

// Writes a column into a work file: columnCount 0 creates the file with the
// column alone (earlier content is lost); columnCount 1 or 2 merges it beside
// the lines already there.
struct PutColumnResult {
  // The failure before any old line was read: creating the file (first
  // group) or opening the old file (later group). 0 when none.
  int errorBeforeReading = 0;
  // A failure after the reading began (rewriting the merged file).
  int errorAfterReading = 0;
};
PutColumnResult putColumn(const std::filesystem::path& file, const std::vector<std::string>& column,
                          int columnCount);

// The three work files' lines of a level page, each file's three group
// columns merged side by side: what the files hold after storeTopicFiles.
struct TopicTables {
  std::vector<std::string> items;      // Topic1R.TXT
  std::vector<std::string> questions;  // Topic1H.TXT
  std::vector<std::string> students;   // STopic1H.TXT
};
TopicTables topicTables(const LevelPage& page, const ItemListContext& context);

// Writes the three work files into AppFolder, group by group. Each file's
// first failure is reported once ("ERROR"/"QTR2 ERROR" for Topic1R.TXT,
// "QueTopicErr" for the frequency tables); the run goes on.
void storeTopicFiles(const AppFolder& folder, const LevelPage& page, const ItemListContext& context, Ui& ui);

}  // namespace veltrane
