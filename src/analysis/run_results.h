// What one Process run found, as numbers: everything the fixed-width report
// shows and the exports read. The steps return their parts, the driver
// collects them here, and the report is one rendering of this model that
// computes nothing of its own.
//
// Values are the single-precision results the steps compute, unrounded and
// unformatted, so that a rendering rounds each exactly once. Optional values
// are the ones the report shows as a dash when absent.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "analysis/grades.h"
#include "core/analysis_run.h"
#include "core/scoring_rule.h"
#include "core/settings.h"

namespace veltrane {

// One student's entry in a stage, by position in that stage's order (lowest
// score first). `sequence` is the stage-0 sequence number; 0 means the student
// answered no scored item and has no entry.
struct StudentScore {
  int sequence = 0;
  int percent = 0;  // score x percent per point, rounded half up; 0 without an entry
};

// The spread of the students' scores in a stage (the TESTS .. KURTO rows).
struct ScoreSummary {
  int studentCount = 0;               // every student of the class
  float mean = 0.0f;
  float meanPercent = 0.0f;           // mean x percent per point
  std::optional<float> sd;            // none for a one-item stage
  std::optional<float> sdPercent;
  std::optional<float> skewness;      // none without spread
  std::optional<float> kurtosis;
};

// The items of a stage seen as a population of their own (ITEMS .. KURTO).
struct ItemScoreSummary {
  int itemCount = 0;                  // M: items with statistics
  float mean = 0.0f;                  // mean item score
  float meanPercent = 0.0f;           // mean item score x 100 / N
  std::optional<float> sd;            // none for a one-item stage
  std::optional<float> sdPercent;
  std::optional<float> skewness;
  std::optional<float> kurtosis;
};

// The test statistics of a stage (PBR .. SEM%).
struct TestStatistics {
  float averagePbr = 0.0f;
  float reliability = 0.0f;           // KR20, or alpha under knowledge-and-judgment scoring
  float reliabilityAt50 = 0.0f;       // Spearman-Brown projections; 0 where undefined
  float reliabilityAt100 = 0.0f;
  float alpha = 0.0f;                 // coefficient alpha beside KR20
  std::optional<float> sem;           // none for a one-item stage
  std::optional<float> semPercent;
};

struct StageResults {
  bool empty = false;                 // the stage kept no item (or no drop table row)
  // An empty Reliability stage before the stages with items marks every item
  // line, so that later letters stay under their stage.
  bool marksItemLines = false;
  int itemCount = 0;                  // items scored in the stage
  std::string mask;                   // the stage mask (10 head characters, one digit per column)
  ScoreSummary scores;
  std::vector<StudentScore> students; // positions 1..N as elements 0..N-1
  std::optional<GradeCounts> grades;  // none when the grade key cannot grade
  // Item statistics by item number (element 0 unused); included == 1 for the
  // items the stage scores. Filled with the test statistics.
  std::vector<ItemStatistics> items;
  std::optional<ItemScoreSummary> itemSummary;
  std::optional<TestStatistics> test;
};

// The statistics of one level-of-thinking group, kept for its column of page 1.
struct GroupStatistics {
  float reliability = 0.0f;  // KR20 or alpha of the group; not limited to 0..1
  float sem = 0.0f;
  float sd = 0.0f;           // SD of the students' group scores
  float averagePbr = 0.0f;   // 0 when the PBR sum is not above 0
};

// The group mean question score and question-score SD of an ordered list.
struct QuestionScoreSummary {
  float mean = 0.0f;  // 0 for an empty list
  float sd = 0.0f;    // 0 for fewer than two questions
};

// One of the three groups of page 1 (mastery and easy, unfinished,
// discriminating), each treated as a small test of its own.
struct LevelGroup {
  std::vector<ItemStatistics> items;  // in report order: highest question score first
  QuestionScoreSummary questions;
  GroupStatistics statistics;
  std::vector<float> scoresHighFirst; // the N students' group scores
  float meanStudentScore = 0.0f;
};

// Page 1 of a Discrimination run.
struct LevelPage {
  std::array<LevelGroup, 3> groups;
  // Ends with the summary block when a level line was generated since
  // start-up, else with the two score tables.
  bool summaryBlock = false;
  std::array<int, 5> observedLetterCounts{};  // A..E printed in the item lists
};

struct RunMessage {
  std::string title;
  std::string text;
};

struct RunResults {
  std::string title;                  // stamped with the time and date
  OptionSettings options;             // the settings the run used
  ScoringMode scoringMode = ScoringMode::KnowledgeOnly;
  int answerFileCount = 1;
  int studentCount = 0;
  int lastColumn = 0;                 // item k sits in column k + 10
  int versionCount = 1;               // versions told apart by a letter behind each student line
  std::vector<std::string> versionKeys{""};  // 1..: count field + key line, as scored
  ScoringRule scoringRule;            // what key preparation scored with
  std::vector<RegradeDecision> decisions;  // the regrade decisions it applied, in file order
  // The class as key preparation made it, in answer-file order (element 0
  // unused): ID, marks from column 11, the version letter last when several
  // versions are lettered.
  std::vector<std::string> students{""};
  std::array<double, 6> criticalR{};  // 1..5: levels 0.50, 0.20, 0.10, 0.05, 0.01
  std::optional<GradeKey> gradeKey;   // none when the key cannot grade
  std::array<StageResults, 6> stages;
  // Reliability mode: the optimisation's rows 0..k+1 (see DropRow).
  std::vector<DropRow> dropTable;
  std::optional<LevelPage> levelPage; // Discrimination mode
  std::vector<RunMessage> messages;   // what the run told the user, in order
};

}  // namespace veltrane
