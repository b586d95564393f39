/*
 * Carries out the Process command. chooseAnalysisKind turns the selection into the run's answer
 * files, reference and analysis kind, and processCommand stops when it returns false. Otherwise
 * processCommand resets the run, calls the intake for that kind and runs the six-stage driver.
 * From the intake on, every message goes through a MessageRecorder, which shows it as before and
 * also keeps a copy with the results.
 */
#include "run/process.h"

#include "core/text.h"
#include "run/driver.h"
#include "input/intake.h"

namespace veltrane {

namespace {

// Passes everything on to the window (or console) and keeps the messages.
class MessageRecorder : public Ui {
public:
  // The recorder holds only references: the inner Ui and the message list must outlive it, as they
  // do within processCommand.
  MessageRecorder(Ui& inner, std::vector<RunMessage>& messages) : inner_(inner), messages_(messages) {}
  Answer message(const std::string& title, const std::string& text, Icon icon, Buttons buttons,
                 Answer defaultAnswer) override {
    // Only message() is recorded; input prompts and monitor lines are passed on without a copy.
    messages_.push_back(RunMessage{title, text});
    return inner_.message(title, text, icon, buttons, defaultAnswer);
  }
  using Ui::message;
  std::optional<std::string> input(const std::string& title, const std::string& prompt,
                                   const std::string& text) override {
    return inner_.input(title, prompt, text);
  }
  void monitorShow() override { inner_.monitorShow(); }
  void monitorSetLine(int line, const std::string& text) override { inner_.monitorSetLine(line, text); }
  void monitorClose() override { inner_.monitorClose(); }
  void busy(bool on) override { inner_.busy(on); }
  void beep() override { inner_.beep(); }
  void refreshResultsList() override { inner_.refreshResultsList(); }

private:
  Ui& inner_;
  std::vector<RunMessage>& messages_;
};

void showCombinedAnalysisMessage(Ui& ui) {
  ui.message("Combined Analysis with NO Item Analysis Index Files",
             std::string("The questions on each version must be ") +
                 "in the same sequence.  The answer options can be randomized.  " +
                 "(If the answer options are not randomized, optimize as one test.)  ",
             Icon::Information);
}

}  // namespace

bool chooseAnalysisKind(Context& ctx, const ProcessRequest& request) {
  AnalysisRun& run = ctx.run;

  // 1. Answer files.
  if (request.answerFiles.empty()) {
    ctx.ui.message("No File Selected", "Please select an answer file to analyze.", Icon::Information);
    return false;
  }
  // Entry 0 is a blank placeholder, so answer files are numbered from 1, matching answerFileCount.
  run.answerFiles.assign(1, "");
  for (const auto& name : request.answerFiles) run.answerFiles.push_back(name);
  run.answerFileCount = static_cast<int>(request.answerFiles.size());
  const std::string& first = run.answerFiles[1];

  // 2. Reference (entry 0, "none", never counts).
  run.referenceName = request.reference == "none" ? std::string() : request.reference;

  // 3. Index files present?
  bool combinedShown = false;
  run.analysisKind = AnalysisKind::VersionsWithIndex;
  const auto folder = indexFolder(ctx);
  // The loop stops at the first answer file without an .IAI companion; if every file has one, the
  // kind stays VersionsWithIndex.
  for (int v = 1; v <= run.answerFileCount; ++v) {
    if (!findNoCase(folder, companionName(run.answerFiles[static_cast<std::size_t>(v)], "IAI")).empty()) continue;
    if (run.answerFileCount > 1) {
      run.analysisKind = AnalysisKind::VersionsWithoutIndex;
      // Without index files, the first answer file becomes the reference and replaces any chosen
      // one.
      run.referenceName = first;
      showCombinedAnalysisMessage(ctx.ui);
      combinedShown = true;
    } else {
      run.analysisKind = AnalysisKind::SingleVersion;
      // The question is asked only when a reference was chosen; with none, step 4 takes the
      // single-version path anyway.
      if (!run.referenceName.empty()) {
        const Answer a = ctx.ui.message("One Item Analysis (OIA)",
                                        std::string("There is no matching item analysis index (.IAI) file.  ") +
                                            "This one answer file will be analyzed as is.",
                                        Icon::Information, Buttons::OkCancel, Answer::Ok);
        if (a == Answer::Cancel) return false;
      }
    }
    break;
  }

  // 4. No reference.
  if (run.referenceName.empty()) {
    // E.g. two files that have index files but no reference become VersionsWithoutIndex with the
    // first file as the reference; the combined message is shown only if step 3 did not show it.
    run.referenceName = first;
    if (run.answerFileCount == 1) {
      run.analysisKind = AnalysisKind::SingleVersion;
    } else {
      run.analysisKind = AnalysisKind::VersionsWithoutIndex;
      if (!combinedShown) showCombinedAnalysisMessage(ctx.ui);
    }
  }

  // "unformatted" names no index file: a merge through index files needs a real one.
  if (run.analysisKind == AnalysisKind::VersionsWithIndex && equalsNoCase(run.referenceName, "unformatted")) {
    ctx.ui.message("No Reference Index File",
                   std::string("The reference \"unformatted\" names no item analysis index (.IAI) file.  ") +
                       "Please choose the index file of one of the answer files as the (2) Reference File.",
                   Icon::Critical);
    return false;
  }
  return true;
}

ProcessOutcome processCommand(Context& outer, const ProcessRequest& request, bool& resultsUnkept) {
  ProcessOutcome outcome;
  // When the selection is rejected, nothing is recorded or reset and outcome.ran stays false.
  if (!chooseAnalysisKind(outer, request)) return outcome;
  // From here on every message of the run is also kept with its results.
  std::vector<RunMessage> messages;
  MessageRecorder recorder(outer.ui, messages);
  // This context differs from the outer one only in its Ui, so the intake and the driver report
  // through the recorder.
  Context ctx{outer.run, outer.options, outer.folder, recorder, outer.clock};
  AnalysisRun& run = ctx.run;
  // The first name is copied before the reset, so it does not depend on what resetForProcess
  // leaves in answerFiles.
  const std::string first = run.answerFiles[1];

  // 5. Reset for the run.
  run.resetForProcess();

  // 6. The name to select afterwards.
  outcome.selectAfter = companionName(first, "DOC");

  // 7. Intake and driver.
  ctx.ui.busy(true);
  if (run.analysisKind == AnalysisKind::SingleVersion) {
    run.runTitle = first + " (single version)";
    intakeSingleVersion(ctx);
  } else {
    run.runTitle = run.referenceName;
    if (run.analysisKind == AnalysisKind::VersionsWithoutIndex)
      intakeVersionsWithoutIndex(ctx);
    else
      intakeVersionsWithIndex(ctx);
  }
  StagesOutcome stages = runSixStages(ctx);
  outcome.report = std::move(stages.report);
  outcome.results = std::move(stages.results);
  // The messages move into the results after the driver, so they include every message of the
  // intake and the stages.
  outcome.results.messages = std::move(messages);
  outcome.ran = true;

  // 8. Afterwards.
  resultsUnkept = true;
  ctx.ui.monitorClose();
  ctx.ui.refreshResultsList();
  ctx.ui.busy(false);
  return outcome;
}

}  // namespace veltrane
