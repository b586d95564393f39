#include "run/driver.h"

#include "analysis/item_statistics.h"
#include "analysis/reliability_opt.h"
#include "report/profiles.h"
#include "report/stage_tables.h"
#include "report/table_r1.h"
#include "core/text_writer.h"
#include "analysis/grades.h"
#include "analysis/key_prep.h"
#include "analysis/ordering.h"
#include "analysis/scoring.h"

namespace veltrane {

std::string finalResultsName(const OptionSettings& options) {
  return options.reliabilityMode() ? "OptRel.txt" : "OptDis.txt";
}

std::string stageCaption(int stage, const std::string& runTitle) {
  return "Scoring Slice " + numText(stage) + " of " + runTitle + "  with a Test Reference";
}

std::filesystem::path runSixStages(Context& ctx) {
  AnalysisRun& run = ctx.run;
  // A working file left by an interrupted run would end up in front of this
  // run's TABLE R1 (which is appended) and garble its completion: start clean.
  std::error_code removeError;
  std::filesystem::remove(ctx.resultsPath(), removeError);
  if (ctx.options.reliabilityMode()) {
    optimiseReliability(ctx);
    ctx.results.close();
    ctx.ui.refreshResultsList();
    ctx.ui.busy(false);
  }

  run.clearStageBuffers();

  for (run.stage = 0; run.stage <= 5; ++run.stage) {
    ctx.ui.monitorShow();
    ctx.ui.monitorSetLine(0, stageCaption(run.stage, run.runTitle));
    if (run.stage == 0) prepareKey(ctx);
    scoreStage(ctx);
    if (!run.stageEmpty) {
      orderStudents(ctx);
      gradeStage(ctx);
      // Page 1 once stage 0's statistics are known.
      if (stageStatistics(ctx) && run.stage == 0) {
        if (ctx.options.reliabilityMode())
          writeTableR1(ctx, run.stageItemCount);
        else
          writeDiscriminationPage1(ctx);
      }
    } else {
      run.stageEmpty = false;
      run.emptyStageSeen = true;
      for (auto& line : run.gradeLines) line += "-        ";
      // Reliability mode: only the first stages can be empty (fewer items than
      // they keep), and every item line with a stage-0 cell gets the stage's
      // dash, so that later letters stay in their stage's column. An empty
      // Discrimination stage keeps no item and changes no line.
      if (ctx.options.reliabilityMode() && run.stageItemCount > 0)
        for (int item = 1; item <= kItemLineCount; ++item) {
          std::string& line = run.itemStageLines[static_cast<std::size_t>(item)];
          if (!line.empty()) line += "-        ";
        }
    }
  }
  run.stage = 5;
  ctx.results.close();

  if (ctx.options.pages1234 != "1") writeSixStageTables(ctx);
  ctx.results.close();

  // Final name; every error is ignored and the report then keeps its working name.
  std::error_code ec;
  const auto finalPath = ctx.folder.results() / finalResultsName(ctx.options);
  const auto workingPath = ctx.resultsPath();
  std::filesystem::path reportPath = workingPath;
  if (std::filesystem::exists(workingPath, ec)) {
    std::filesystem::remove(finalPath, ec);
    ec.clear();
    if (!std::filesystem::exists(finalPath, ec)) {
      std::filesystem::rename(workingPath, finalPath, ec);
      if (!ec) reportPath = finalPath;
    }
  }
  ctx.ui.refreshResultsList();
  ctx.ui.busy(false);
  return reportPath;
}

}  // namespace veltrane
