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

namespace veltrane {

enum class AnalysisKind { VersionsWithIndex = 0, SingleVersion = 1, VersionsWithoutIndex = 2 };
enum class ScoringMode { KnowledgeOnly = 0, KnowledgeAndJudgment = 1 };

// Capacity of the per-student lists: 200 students and a few lines behind them.
inline constexpr int kStudentLimit = 200;
inline constexpr int kStudentRoom = 205;
inline constexpr int kSummaryLineCount = 22;   // stageSummaryLines 1..22
inline constexpr int kGradeLineCount = 11;     // gradeLines 0..10
inline constexpr int kItemLineCount = 200;     // itemStageLines 1..200
inline constexpr const char* kDashCell = "      -  ";

// One record of the ItemTable: statistics of one item column in one stage.
struct ItemStatistics {
  int itemNumber = 0;       // column - 10
  int numberRight = 0;      // students whose mark equals their version's key
  int included = 0;         // 1 when the item is scored in the stage
  int discrimination = 0;   // PBR x 1000, half to even
  int itemVariance = 0;     // item variance x 1000, half to even
  std::int32_t itemScore = 0;  // (blanks x blank credit + right) x 1000; reaches 200000
  int lowScore = 0;         // 1 when item score percent + percent right < 75
};

// One row of the reliability optimisation's record (TABLE R1).
struct DropRow {
  std::string item;         // "@@@" item number, " - " for row 0
  std::string reliability;  // "0.000", or "  -  " for the listed remaining items
  std::string mask;         // the stage mask after this row's drops
  std::string percent;      // "@@@" percent right of the dropped item, " - " for row 0
};

// stageStudentTable[field 1..2][position 1..205][stage 0..5]: field 1 the
// stage-0 sequence number (0 = no entry), field 2 the percent score.
class StageStudentTable {
public:
  int& at(int field, int position, int stage) { return cells_[index(field, position, stage)]; }
  int at(int field, int position, int stage) const { return cells_[index(field, position, stage)]; }
  void clear() { cells_.fill(0); }

private:
  static std::size_t index(int field, int position, int stage) {
    return (static_cast<std::size_t>(field - 1) * (kStudentRoom + 1) + static_cast<std::size_t>(position)) * 6 +
           static_cast<std::size_t>(stage);
  }
  std::array<int, 2 * (kStudentRoom + 1) * 6> cells_{};
};

struct AnalysisRun {
  // --- Selection (Process command) ---
  std::vector<std::string> answerFiles{""};   // 1..answerFileCount
  int answerFileCount = 0;
  std::string referenceName;                 // "" when no reference is chosen
  std::string referenceFolder;               // "" means AppFolder/IAINDEX/; kept between runs
  AnalysisKind analysisKind = AnalysisKind::SingleVersion;
  std::string runTitle;
  std::string resultsFileName = "RDXTemp.txt";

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

  // --- Stage ---
  int stage = 0;
  int stageItemCount = 0;
  float percentPerPoint = 0.0f;
  bool stageEmpty = false;
  bool emptyStageSeen = false;
  std::vector<std::string> responseCodes{""};  // 1..N, in scoring order
  std::vector<float> score{0.0f};              // 1..N, reordered by ordering
  std::vector<float> scoreInCodeOrder{0.0f};   // 1..N, belongs to responseCodes[i]
  std::vector<int> rightCount{0};
  std::vector<int> wrongCount{0};
  std::vector<int> omitCount{0};
  std::vector<int> countedWeight{0};
  std::vector<std::string> studentIds{""};
  int judgmentScoredCount = 0;
  int knowledgeScoredCount = 0;
  std::string significanceClasses;           // 10 blanks + one class letter per item column

  // --- Ordering and summaries ---
  StageStudentTable stageStudentTable;
  std::vector<std::string> stageSummaryLines = std::vector<std::string>(kSummaryLineCount + 1);  // 1..22
  int stageStudentCount = 0;
  float stageMean = 0.0f;
  float stageSumSquares = 0.0f;
  float stageSd = 0.0f;

  // --- Grades ---
  std::vector<std::string> gradeLines = std::vector<std::string>(kGradeLineCount);  // 0..10

  // --- Item statistics (per stage) ---
  std::vector<ItemStatistics> itemTable = std::vector<ItemStatistics>(203);  // item numbers 0..202
  std::vector<std::string> itemStageLines = std::vector<std::string>(kItemLineCount + 1);  // 1..200
  std::array<double, 6> currentCriticalR{};  // 1..5: levels 0.50, 0.20, 0.10, 0.05, 0.01
  std::array<int, 5> observedLetterCounts{}; // A..E printed in the level-of-thinking rows
  float stageBestReliability = 0.0f;
  float stageAveragePbr = 0.0f;
  int itemsWithStatistics = 0;               // M of the item score summary
  float meanItemScore = 0.0f;
  float meanItemPercent = 0.0f;
  bool levelLineGenerated = false;           // outlives the run: cleared only at start-up

  // --- Reliability optimisation ---
  std::vector<DropRow> dropTable;            // rows 0..k and the blank rows TABLE R1 reads

  // --- Level-of-thinking page ---
  std::string groupingTopic;
  int columnCount = 0;

  // Parts the Process command resets before every run (the selection is set
  // by the command itself; referenceFolder and levelLineGenerated stay).
  void resetForProcess();
  // Clears the cross-stage buffers at the start of the stage loop.
  void clearStageBuffers();
};

// A 1-based list access that grows the list as needed.
std::string& lineAt(std::vector<std::string>& list, int index);
std::string lineOr(const std::vector<std::string>& list, int index);  // "" when absent

}  // namespace veltrane
