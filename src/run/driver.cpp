/*
 * Runs the analysis and writes its report: analyseStages fills RunResults from the shared
 * AnalysisRun stage by stage, writeReport turns those results into the text report, and
 * runSixStages calls both in that order. Stage 0 also prepares the key and copies the run's
 * students, versions and decisions into the results, which later stages and the report read. The
 * report is written under a working path, appended to, then renamed to the mode's final name.
 * Failing to write page 1 shows a message and throws ProgramEnd.
 */
#include "run/driver.h"

#include <cerrno>
#include <cstring>

#include "analysis/critical_r.h"
#include "analysis/grades.h"
#include "analysis/item_statistics.h"
#include "analysis/key_prep.h"
#include "analysis/level_groups.h"
#include "analysis/ordering.h"
#include "analysis/reliability_opt.h"
#include "analysis/scoring.h"
#include "core/program_end.h"
#include "core/text.h"
#include "core/text_writer.h"
#include "report/profiles.h"
#include "report/stage_tables.h"
#include "report/table_r1.h"
#include "report/topic_files.h"

namespace veltrane {

namespace {

// A zero error, when the failing call set no errno, is reported as EIO so the message names a real
// error.
[[noreturn]] void statError(Ui& ui, int error) {
  if (error == 0) error = EIO;
  ui.message("Error",
             std::string("Error ") + numText(error) + "  " + std::strerror(error) + "  StatError1" + kCrLf + kCrLf,
             Icon::Critical);
  throw ProgramEnd{1};
}

}  // namespace

std::string finalResultsName(const OptionSettings& options) {
  return options.reliabilityMode() ? "OptRel.txt" : "OptDis.txt";
}

std::string stageCaption(int stage, const std::string& runTitle) {
  return "Scoring Slice " + numText(stage) + " of " + runTitle + "  with a Test Reference";
}

std::string stampedTitle(const std::string& title, const TitleClock& clock) {
  return title + "  " + clock.timeText() + "  " + clock.dateText();
}

RunResults analyseStages(Context& ctx) {
  AnalysisRun& run = ctx.run;
  const bool reliability = ctx.options.reliabilityMode();
  RunResults results;
  results.options = ctx.options;
  results.answerFileCount = run.answerFileCount;
  std::string title = run.runTitle;
  // Reliability mode stamps the title once the items are ranked, Discrimination
  // mode once stage 0's statistics are known: the stages' captions follow it.
  if (reliability) {
    // The drop table is computed before the loop because every stage's scoring receives it; in
    // Discrimination mode it stays empty.
    results.dropTable = optimiseReliability(ctx);
    title = stampedTitle(title, ctx.clock);
    ctx.ui.refreshResultsList();
    ctx.ui.busy(false);
  }

  // The loop variable is the run's own stage field, so the functions called below read the current
  // stage from ctx.run.
  for (run.stage = 0; run.stage <= 5; ++run.stage) {
    StageResults& stage = results.stages[static_cast<std::size_t>(run.stage)];
    ctx.ui.monitorShow();
    ctx.ui.monitorSetLine(0, stageCaption(run.stage, title));
    if (run.stage == 0) {
      prepareKey(ctx);
      results.scoringMode = run.scoringMode;
      results.studentCount = run.studentCount;
      results.lastColumn = run.lastColumn;
      results.students = run.studentLines;
      results.versionCount = run.versionCount;
      results.scoringRule = run.scoringRule;
      results.decisions = run.decisions;
      results.criticalR = CriticalRTable::instance().valuesFor(run.studentCount);
      GradeKey key;
      // The parsed key is kept only when parseGradeKey returns false; otherwise gradeKey stays
      // unset.
      if (!parseGradeKey(ctx.options.gradeKey, key)) results.gradeKey = key;
    }
    const StageScoring scoring = scoreStage(ctx, results.dropTable);
    if (scoring != StageScoring::Scored) {
      stage.empty = true;
      // Only the first Reliability stages can lack a row (fewer items than
      // they keep); later letters must stay in their stage's column.
      stage.marksItemLines = scoring == StageScoring::NoDropTableRow && run.stageItemCount > 0;
      continue;
    }
    stage.itemCount = run.stageItemCount;
    stage.mask = run.stageMask;
    StageOrder order = orderStudents(ctx);
    stage.scores = order.scores;
    stage.students = std::move(order.students);
    stage.grades = gradeStage(ctx);
    std::optional<StageStatistics> statistics = stageStatistics(ctx, order.sumSquares);
    // Without statistics the stage keeps its scores and grades but no item or test figures, and
    // Discrimination mode builds no level page.
    if (!statistics) continue;
    stage.items = std::move(statistics->items);
    stage.itemSummary = statistics->itemSummary;
    stage.test = statistics->test;
    if (run.stage == 0 && !reliability) {
      title = stampedTitle(title, ctx.clock);
      results.levelPage = levelPageOf(run, stage.items, results.criticalR, ctx.options);
      ctx.ui.monitorSetLine(3, "Questions Grouped by Level of Thinking");
      storeTopicFiles(ctx.folder, *results.levelPage,
                      ItemListContext{run.studentCount, run.scoringMode, results.criticalR,
                                      ctx.options.discrimLevelCode},
                      ctx.ui);
    }
  }
  // The loop leaves stage at 6; setting it back means later readers of run.stage see the last real
  // stage.
  run.stage = 5;
  results.title = title;
  results.versionKeys = run.versionKeys;
  return results;
}

std::filesystem::path writeReport(Context& ctx, const RunResults& results) {
  const std::filesystem::path workingPath = ctx.resultsPath();
  TextWriter page;
  page.openMemory();
  // Discrimination page 1 needs both the level page and stage 0's test statistics; without them
  // page 1 is empty but the file is still written.
  if (results.options.reliabilityMode())
    writeTableR1(results, page);
  else if (results.levelPage && results.stages[0].test)
    writeDiscriminationPage1(results, page);

  TextWriter file;
  // errno is cleared so statError reports the open's own error, or EIO when the open set none.
  errno = 0;
  if (!file.open(workingPath, TextWriter::Mode::Write)) statError(ctx.ui, errno);
  file.write(page.text());
  file.close();
  // Any failure ok() reports after page 1 is written ends the program, as a failed open does.
  if (!file.ok()) statError(ctx.ui, EIO);

  // Any Pages1234 value other than "1", including an empty one, adds the six stage tables.
  if (results.options.pages1234 != "1") {
    TextWriter tables;
    tables.openMemory();
    writeSixStageTables(results, tables);
    errno = 0;
    // A failed append is shown but does not end the program: the report keeps page 1 alone.
    if (!file.open(workingPath, TextWriter::Mode::Append)) {
      ctx.ui.message("Printout1 Open", std::strerror(errno), Icon::Information);
    } else {
      file.write(tables.text());
      file.close();
    }
  }

  // The regrade decisions the run applied, after the last page's tables.
  if (!results.decisions.empty()) {
    // Each decision takes one line: the question right-aligned in 10 columns, the decision text
    // padded to 20, then the date and, when present, the reason.
    std::string block = std::string(kCrLf) + "Regraded questions" + kCrLf + "  Question  Decision              Date        Reason" + kCrLf;
    for (const RegradeDecision& d : results.decisions)
      block += padLeft(std::to_string(d.question), 10) + "  " + padRight(decisionText(d), 20) + "  " + d.date +
               (d.reason.empty() ? "" : "  " + d.reason) + kCrLf;
    errno = 0;
    // When the append cannot open, this block is left out without a message.
    if (file.open(workingPath, TextWriter::Mode::Append)) {
      file.write(block);
      file.close();
    }
  }

  // Final name; every error is ignored and the report then keeps its working name.
  std::error_code ec;
  const auto finalPath = ctx.folder.results() / finalResultsName(results.options);
  std::filesystem::path reportPath = workingPath;
  if (std::filesystem::exists(workingPath, ec)) {
    // An old final file is removed first, and the rename runs only once it is gone; the working
    // name stays if either step fails.
    std::filesystem::remove(finalPath, ec);
    ec.clear();
    if (!std::filesystem::exists(finalPath, ec)) {
      std::filesystem::rename(workingPath, finalPath, ec);
      if (!ec) reportPath = finalPath;
    }
  }
  return reportPath;
}

StagesOutcome runSixStages(Context& ctx) {
  StagesOutcome outcome;
  outcome.results = analyseStages(ctx);
  outcome.report = writeReport(ctx, outcome.results);
  ctx.ui.refreshResultsList();
  ctx.ui.busy(false);
  return outcome;
}

}  // namespace veltrane
