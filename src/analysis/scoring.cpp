/*
 * Scores every student line for one stage, working in the shared AnalysisRun. scoreStage first
 * narrows the stage mask, either from the significance classes or from a drop-table row. It then
 * counts the scored columns and sets what one point is worth. Next it walks each student line
 * column by column against the scoring rule for the student's version. For each student it writes
 * a code string, a score and right and wrong counts into the run's vectors at index 1..n, where
 * later steps read them.
 */
#include "analysis/scoring.h"

#include "core/text.h"
#include "analysis/stage_mask.h"
#include "analysis/versions.h"

namespace veltrane {
namespace {

// Discrimination mode: the previous stage's mask loses the columns whose
// stage-0 significance class falls below the stage's level.
void narrowBySignificance(AnalysisRun& run) {
  // Columns 1-10 are the line's head; item columns start at 11. The mask narrows the previous
  // stage's, so each stage needs to drop only the class that newly falls below its level.
  for (int col = 11; col <= run.lastColumn; ++col) {
    const char cls = charAt(run.significanceClasses, col);
    const bool blankClass = cls == ' ' || cls == '\0';
    bool drop = false;
    switch (run.stage) {
      case 1: drop = blankClass; break;
      case 2: drop = blankClass || cls == 'E'; break;
      case 3: drop = cls == 'D'; break;
      case 4: drop = cls == 'C'; break;
      case 5: drop = cls == 'B'; break;
      default: break;
    }
    if (!drop) continue;
    // A mask shorter than col would make the write below go out of range, so it is first padded to
    // col characters; the padding blanks already read as unscored.
    if (static_cast<int>(run.stageMask.size()) < col) run.stageMask = padRight(run.stageMask, col);
    run.stageMask[static_cast<std::size_t>(col - 1)] = ' ';
  }
}

// Reliability mode: the drop table row that keeps the stage's 50, 40, 30, 20
// or 10 items. False when the optimisation started with fewer items (or left
// no such row): the stage is empty.
bool maskFromDropTable(AnalysisRun& run, const std::vector<DropRow>& dropTable) {
  if (dropTable.empty()) return false;
  const int startCount = countScoredItems(dropTable[0].mask, run.lastColumn);
  // Stage 1 keeps 50 items and stage 5 keeps 10.
  const int keep = 60 - 10 * run.stage;
  if (startCount < keep) return false;
  // The row is the number of items dropped from the start: 48 items at stage 2 (keep 40) gives row
  // 8, while 35 items at stage 2 returned false above.
  const auto row = static_cast<std::size_t>(startCount - keep);
  if (row >= dropTable.size() || dropTable[row].mask.empty()) return false;
  run.stageMask = dropTable[row].mask;
  return true;
}

template <typename T>
void ensureRoom(std::vector<T>& list, int n) {
  // Grows the list to n + 1 so index n of the 1-based student loop fits; it never shrinks.
  if (static_cast<int>(list.size()) < n + 1) list.resize(static_cast<std::size_t>(n) + 1);
}

}  // namespace

StageScoring scoreStage(Context& ctx, const std::vector<DropRow>& dropTable) {
  AnalysisRun& run = ctx.run;

  if (run.stage > 0) {
    if (ctx.options.reliabilityMode()) {
      if (!maskFromDropTable(run, dropTable)) return StageScoring::NoDropTableRow;
    } else {
      narrowBySignificance(run);
    }
  }

  // At stage 0 this counts the mask left by key preparation, unchanged.
  run.stageItemCount = countScoredItems(run.stageMask, run.lastColumn);
  if (run.stageItemCount == 0) return StageScoring::NoItems;
  // For example, 30 items give about 3.3333 percent per point.
  run.percentPerPoint = percentPerItem(run.stageItemCount);

  const int n = run.studentCount;
  ensureRoom(run.responseCodes, n);
  ensureRoom(run.score, n);
  ensureRoom(run.scoreInCodeOrder, n);
  ensureRoom(run.rightCount, n);
  ensureRoom(run.wrongCount, n);
  const bool judgment = run.scoringMode == ScoringMode::KnowledgeAndJudgment;
  // Entry 0 of versionKeys is not a key (ruleOfVersionKeys starts at 1), so the key count is size
  // - 1.
  const int versionKeyCount = static_cast<int>(run.versionKeys.size()) - 1;
  const ScoringRule& rule = run.scoringRule;

  for (int i = 1; i <= n; ++i) {
    const std::string& line = lineAt(run.studentLines, i);
    int version = versionOfLine(line, run.versionCount, versionKeyCount);
    if (version == 0) version = 1;  // no usable letter: first key

    std::string codes;
    int right = 0, wrong = 0;
    float score = 0.0f;
    for (int col = 11; col <= run.lastColumn; ++col) {
      if (!scoredInMask(run.stageMask, col)) {
        codes += ' ';
        continue;
      }
      // A column the line does not reach is an omitted answer.
      switch (rule.code(version - 1, col - 10, charAt(line, col))) {
        case ScoringRule::Omitted:
          codes += '1';
          // Only in KnowledgeAndJudgment mode does an omitted item earn half a point, so score can
          // end in .5 while the right count stays whole.
          if (judgment) score += 0.5f;
          break;
        case ScoringRule::Right:
          codes += '2';
          ++right;
          score += 1.0f;
          break;
        case ScoringRule::Wrong:
          codes += '0';
          ++wrong;
          break;
      }
    }

    const auto at = static_cast<std::size_t>(i);
    // The head is padded to exactly 10 characters, so the code for column c sits at index c - 1,
    // just as in the line and the mask.
    run.responseCodes[at] = padRight(left(line, 10), 10) + codes;
    run.score[at] = score;
    run.scoreInCodeOrder[at] = score;
    run.rightCount[at] = right;
    run.wrongCount[at] = wrong;
  }
  return StageScoring::Scored;
}

}  // namespace veltrane
