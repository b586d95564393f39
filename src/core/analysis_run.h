// The state of one Process run. One AnalysisRun lives as long as the program;
// each Process command resets the parts it owns (resetForProcess) and every
// step reads and writes the fields it needs, in the order the driver fixes.
//
// Lists that the file formats number from 1 are std::vectors whose element 0
// is unused: answerLines[1] is the first student line. Use the accessors
// (line(), setLine()) where a list may not yet be long enough.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/scoring_rule.h"

namespace veltrane {

enum class AnalysisKind { VersionsWithIndex = 0, SingleVersion = 1, VersionsWithoutIndex = 2 };
enum class ScoringMode { KnowledgeOnly = 0, KnowledgeAndJudgment = 1 };

// Capacity of the per-student lists: 200 students and a few lines behind them.
inline constexpr int kStudentLimit = 200;
inline constexpr int kStudentRoom = 205;
inline constexpr int kGradeLineCount = 11;     // grade rows 0..10
inline constexpr int kItemLineCount = 200;     // item numbers 1..200

// One record of the ItemTable: statistics of one item column in one stage.
struct ItemStatistics {
  int itemNumber = 0;       // column - 10
  int numberRight = 0;      // students whose mark equals their version's key
  int included = 0;         // 1 when the item is scored in the stage
  int discrimination = 0;   // PBR x 1000, half to even
  int itemVariance = 0;     // item variance x 1000, half to even
  std::int32_t itemScore = 0;  // (blanks x blank credit + right) x 1000; reaches 200000
  int lowScore = 0;         // 1 when item score percent + percent right < 75
  float pbr = 0.0f;         // the point-biserial r as computed
  char letter = ' ';        // significance letter "A".."E", or a blank
  long percentRight = 0;    // marks equal to the key, in whole percent (half up)
};

// One row of the reliability optimisation's record (TABLE R1).
struct DropRow {
  enum class Kind {
    Blank,      // a row the table reads beyond the last item
    FullTest,   // row 0: the whole test
    Drop,       // an item dropped, leaving `reliability`
    NoDrop,     // a scan that dropped nothing: repeats the row above's item and percent
    Remaining,  // an item still in the test at the end, listed without a reliability
  };
  Kind kind = Kind::Blank;
  int item = 0;             // item number; 0 for the full test and blank rows
  long percent = 0;         // percent right of the item
  float reliability = 0.0f; // FullTest and Drop; 0 for NoDrop
  std::string mask;         // the stage mask after this row's drops
  bool operator==(const DropRow&) const = default;
};

struct AnalysisRun {
  // --- Selection (Process command) ---
  std::vector<std::string> answerFiles{""};   // 1..answerFileCount
  int answerFileCount = 0;
  std::string referenceName;                 // "" when no reference is chosen
  std::string referenceFolder;               // "" means AppFolder/IAINDEX/; kept between runs
  AnalysisKind analysisKind = AnalysisKind::SingleVersion;
  std::string runTitle;

  // --- Intake ---
  std::vector<std::string> answerLines{""};  // 1..N students, N+1 key line, N+2 weight line
  int keyLineIndex = 0;                      // N + 1
  std::vector<std::string> versionKeys{""};  // 1..answerFileCount: countField + key line
  std::string levelLine;                     // "999000444" line, one group code per item
  std::string line333;
  std::string line555;
  std::string line666;
  std::string notes;

  // --- Key preparation ---
  std::vector<std::string> studentLines{""};  // 1..N
  // 1..N, moves with studentLines: the student's stage-0 sequence number,
  // 0 for a student who answered no scored item (no table entries).
  std::vector<int> sequenceNumbers{0};
  int versionCount = 1;
  std::string keyLine;
  ScoringMode scoringMode = ScoringMode::KnowledgeOnly;
  int lastColumn = 0;                        // length of the trimmed key line
  int excludedItemCount = 0;
  int studentCount = 0;                      // N
  std::string stageMask;
  // The teacher's regrade decisions of the first answer file (file order)
  // and the rule every stage scores with: the keys as they are, with the
  // decisions applied. Dropped questions are '0' in stageMask.
  std::vector<RegradeDecision> decisions;
  ScoringRule scoringRule;

  // --- Stage ---
  int stage = 0;
  int stageItemCount = 0;
  float percentPerPoint = 0.0f;
  std::vector<std::string> responseCodes{""};  // 1..N, in scoring order
  std::vector<float> score{0.0f};              // 1..N, reordered by ordering
  std::vector<float> scoreInCodeOrder{0.0f};   // 1..N, belongs to responseCodes[i]
  std::vector<int> rightCount{0};
  std::vector<int> wrongCount{0};
  std::string significanceClasses;           // 10 blanks + one class letter per item column

  // Whether a level line was built since start-up (the page-1 ending
  // depends on it); outlives the run.
  bool levelLineGenerated = false;

  // Parts the Process command resets before every run (the selection is set
  // by the command itself; referenceFolder and levelLineGenerated stay).
  void resetForProcess();
};

// A 1-based list access that grows the list as needed.
std::string& lineAt(std::vector<std::string>& list, int index);
std::string lineOr(const std::vector<std::string>& list, int index);  // "" when absent

}  // namespace veltrane
