// Classical item analysis of one scored test (the full test, scored items
// only): per item difficulty, the report's point-biserial and its corrected
// form, reliability if the item were deleted, significance letter, omit rate
// and flags; per answer option counts, upper/lower-group proportions,
// point-biserial and a five-group trace; for the test N, k, mean, SD,
// reliability with a 95 % Feldt confidence interval and SEM; per student the
// score, grade and, in a six-stage run, the percent of every stage.
//
// Pure computation: no file I/O and no class-size limit. Work is O(N x k)
// plus one stable sort of the students; memory is the answers (one byte per
// student and item) and small per-student and per-item records. Numbers are
// double precision; r_it follows the report's PBR formula exactly, so it
// agrees with the report's printed PBR.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/analysis_run.h"
#include "core/scoring_rule.h"
#include "analysis/grades.h"
#include "input/topics_file.h"
#include "analysis/psychometrics.h"

namespace veltrane {

// One step of the reliability optimisation (TABLE R1 row), passed through.
struct DropStep {
  int removed = 0;                    // items removed so far (row number)
  int item = 0;                       // item dropped at this step; 0 for row 0
  std::optional<double> reliability;  // none for the items listed at the end
  int percent = 0;                    // percent right of the dropped item
};

struct ItemAnalysisInput {
  std::string title;                  // shown in the HTML report and JSON
  std::string optimize;               // "Reliability", "Discrimination", or "" (stats: no stages)
  ScoringMode scoringMode = ScoringMode::KnowledgeOnly;
  int itemCount = 0;                  // item columns K (item k = column k + 10)
  std::string scored;                 // K characters: '1' scored, anything else not
  // Key letters of each version (version 1 first), K characters each.
  std::vector<std::string> versionKeys;
  // Which marks are right (version 0-based, item 1-based); when empty, the
  // plain rule of versionKeys. The decisions it applied are listed as given.
  ScoringRule rule;
  std::vector<RegradeDecision> decisions;
  // Students in answer-file order. answers holds K marks per student, row
  // after row (blank = omitted); versions holds the 0-based version index.
  std::vector<std::string> ids;
  std::vector<std::uint8_t> versions;
  std::string answers;
  int masteryPercent = 90;            // too_easy at p >= masteryPercent / 100
  std::array<double, 6> criticalR{};  // 1..5: levels 0.50 .. 0.01 (index 0 unused)
  std::optional<GradeKey> gradeKey;   // none: students get no grade
  // Six-stage run only: the masks of stages 1..5 (K characters as `scored`),
  // none for an empty stage; and TABLE R1's rows in Reliability mode.
  std::vector<std::optional<std::string>> stageMasks;
  std::vector<DropStep> dropTable;
  std::vector<TopicInput> topics;     // in the order they are reported
  // Keep each student's marks, keys and response codes of the scored items
  // (ItemAnalysis::responses), for feedback slips; N x k bytes x 3.
  bool keepResponses = false;

  int studentCount() const { return static_cast<int>(ids.size()); }
  // Appends one student; marks beyond K are ignored, missing ones are blanks.
  void addStudent(std::string id, int version, std::string_view marks);
};

// Item flags, in the order they are written.
enum ItemFlag : unsigned {
  kKeyBeaten = 1u << 0,  // a wrong option has a higher r_pb or more upper-group choosers than the key
  kNegative = 1u << 1,   // r_it < 0
  kNoVariance = 1u << 2, // everyone or no one right
  kTooEasy = 1u << 3,    // p >= the mastery percent
  kTooHard = 1u << 4,    // p below chance, 1 / options
  kWeak = 1u << 5,       // r_ir < 0.10
  kDifB = 1u << 6,       // Mantel-Haenszel DIF of ETS class B
  kDifC = 1u << 7,       // Mantel-Haenszel DIF of ETS class C
};
// "key_beaten;negative;..." in the order above; "" for no flag.
std::string flagText(unsigned flags);

struct OptionResult {
  // "A", "B", ... (the test's options), "omit" (blank), "several marks" (Z),
  // or "other" (a mark that is no option: no letter, or a letter beyond J).
  // Several marks and other have a row only where someone marked them.
  std::string option;
  bool isKey = false;                 // the key of at least one version
  int count = 0;
  double p = 0, pUpper = 0, pLower = 0;
  double rPb = 0;                     // point-biserial of choosing it with the total; 0 when undefined
  std::array<double, 5> groups{};     // proportion choosing it in score groups 1 (lowest) .. 5
};

struct ItemResult {
  int item = 0;                       // item number (column - 10)
  std::string key;                    // the key letter; "B/D" when versions differ, "B+D" both accepted
  int n = 0;                          // students
  int right = 0;
  double p = 0;                       // proportion right
  double rIt = 0;                     // the report's PBR (0 where it is undefined)
  double rIr = 0;                     // the same with the total minus the item
  double alphaIfDeleted = 0;          // KR20 or alpha without the item; 0 as the report when undefined
  std::string sig;                    // "A".."E", "NA".."NE" for a negative r, "" below E
  double omit = 0;                    // proportion blank
  unsigned flags = 0;
  std::string decision;               // the regrade decisions on it, "; " between ("" for none)
  bool credited = false;              // credited to everyone by a decision: right whatever was marked
  std::vector<OptionResult> options;
};

// The flags of an item in plain words for a teacher, "; " between them, in
// the order of ItemFlag: "a wrong option drew stronger students", "weaker
// students did better on it", "everyone right" or "no one right", "very easy
// (at or above the mastery level)", "harder than guessing", "hardly tells
// stronger from weaker students". What follows from everyone (no one) right
// is not said again: too easy (too hard) and weak. "" for no flag. Files for
// other programs keep flagText's codes.
std::string flagWords(const ItemResult& item);

struct StudentResult {
  std::string id;
  int answered = 0;                   // scored items not left blank
  float raw = 0;                      // score over the scored items
  std::uint8_t version = 0;           // 0-based
  std::uint8_t grade = 0;             // index into ItemAnalysis::gradeNames
  std::array<float, 5> stagePercent{};  // stages 1..5; NaN when the stage is empty
  // Percent of the points of each topic (ItemAnalysis::topics order); NaN for
  // a topic without scored items. Empty without topics.
  std::vector<float> topicPercent;
};

// One student's answers as scored, for feedback slips: per scored item in
// item order the mark (blank = omitted) and the response code of the scoring
// ('2' right, '1' blank, '0' wrong), one character each; and the letters that
// earn the point for the student's version after any regrade ("B", or "B+D"
// when another answer is accepted too). Kept apart from StudentResult so that
// a run without slips does not carry (and first-touch) them per student.
struct StudentResponses {
  std::string marks, codes;
  std::vector<std::string> keys;
};

struct TestResult {
  int n = 0, k = 0;
  double mean = 0, sd = 0;            // SD with N - 1, as the report
  double reliability = 0;             // KR20 (knowledge only) or alpha; 0 when undefined
  std::optional<double> ciLower, ciUpper;  // Feldt 95 %; none for N < 2 or k < 2
  double sem = 0;                     // sqrt(1 - r) x sqrt(SS / N)
  int optionCount = 0;                // letters A .. widest keyed or marked, several marks aside (0..10)
};

struct StageResult {
  int stage = 0;
  bool empty = false;
  std::vector<int> items;             // item numbers kept
  double mean = 0, sd = 0, reliability = 0;
};

// A topic as a small test of its own, scored by the same rule as the test.
struct TopicResult {
  std::string name;
  std::vector<int> items;             // its scored item numbers, ascending (unscored ones left out)
  double meanPercent = 0;             // class mean of the topic score x 100 / its items; 0 without items
  // KR20 or alpha (the run's) of its items with the test's variance
  // convention; none for fewer than two items, fewer than two students or no
  // spread of the topic scores.
  std::optional<double> reliability;
};

struct ItemAnalysis {
  std::string title;
  std::string optimize;
  ScoringMode scoringMode = ScoringMode::KnowledgeOnly;
  int masteryPercent = 0;
  TestResult test;
  std::vector<ItemResult> items;      // scored items, in item order
  std::vector<StudentResult> students;  // answer-file order
  std::vector<StudentResponses> responses;  // as students, with keepResponses; else empty
  std::vector<std::string> gradeNames;  // "" at index 0: no grade
  std::vector<StageResult> stages;    // 0..5 in a six-stage run, else empty
  std::vector<DropStep> dropTable;
  std::vector<int> scoreHistogram;    // students per whole raw score 0..k (half points rounded down)
  std::vector<RegradeDecision> decisions;  // the regrade decisions applied, in file order
  std::vector<TopicResult> topics;    // as given in the input
  std::optional<Psychometrics> psychometrics;  // `veltrane stats --rasch / --dif / --cut` only

  const char* reliabilityName() const { return scoringMode == ScoringMode::KnowledgeAndJudgment ? "alpha" : "KR20"; }
  bool sixStages() const { return !stages.empty(); }
};

// The options of the test `in` (optionLetterCount over every answer and key
// letter): what a regrade decision may name.
int optionCount(const ItemAnalysisInput& in);

// The analysis. Takes the input by value so that the student IDs move into
// the result and the answers are freed with it. An input without students or
// scored items gives N or k 0 and no items.
ItemAnalysis analyseItems(ItemAnalysisInput input);

}  // namespace veltrane
