// The Process command: the one entry into the analysis.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/run_results.h"
#include "core/context.h"

namespace veltrane {

struct ProcessRequest {
  std::vector<std::string> answerFiles;  // the selected entries of box 1, in list order
  std::string reference;                 // the chosen entry of box 2; "" or "none" for none
};

struct ProcessOutcome {
  bool ran = false;                   // false: nothing selected, or the user cancelled
  std::filesystem::path report;       // where the report ended up
  std::string selectAfter;            // first answer file's name with the extension DOC
  RunResults results;                 // what the run found (when it ran)
};

// Steps before the run: takes the selection, decides run.analysisKind,
// run.referenceName and run.answerFiles, and shows the kind's message (each at
// most once). False when the command ends here (nothing selected, Cancel on
// the One Item Analysis question, or "unformatted" as the reference of a
// merge through index files).
bool chooseAnalysisKind(Context& ctx, const ProcessRequest& request);

// Decides the analysis kind (with its messages, each at most once), resets
// the run, runs the matching intake and the six-stage driver, and sets
// `resultsUnkept`. Index files are looked for where the intake will read
// them: run.referenceFolder when set, else AppFolder/IAINDEX.
// Throws ProgramEnd when a step ends the program.
ProcessOutcome processCommand(Context& ctx, const ProcessRequest& request, bool& resultsUnkept);

}  // namespace veltrane
