/*
 * Resets the run-owned parts of the long-lived AnalysisRun and gives 1-based access to its line
 * lists that never indexes out of range.
 */
#include "core/analysis_run.h"

namespace veltrane {

void AnalysisRun::resetForProcess() {
  versionKeys.assign(1, "");
  levelLine.clear();
  line333.clear();
  line555.clear();
  line666.clear();
  answerLines.assign(1, "");
  keyLineIndex = 0;
  notes.clear();
  studentLines.assign(1, "");
  significanceClasses.clear();
  decisions.clear();
  scoringRule = ScoringRule();
  stage = 0;
}

// A negative index maps to the unused element 0. An index past the end grows the list with empty
// strings, so index 5 on a list of size 2 gives size 6.
std::string& lineAt(std::vector<std::string>& list, int index) {
  if (index < 0) index = 0;
  if (static_cast<std::size_t>(index) >= list.size()) list.resize(static_cast<std::size_t>(index) + 1);
  return list[static_cast<std::size_t>(index)];
}

std::string lineOr(const std::vector<std::string>& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return {};
  return list[static_cast<std::size_t>(index)];
}

}  // namespace veltrane
