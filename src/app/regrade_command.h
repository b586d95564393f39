// `veltrane regrade`: records the teacher's decisions on flawed questions of
// one answer file (accept another answer, credit everyone, drop, change the
// key) in its decisions file, which `process` and `stats` then apply.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/scoring_rule.h"

namespace veltrane {

// One change of the decisions file of `answerFile` (in ANSWERS): the file is
// read, `edit` changes its decisions, the result is checked against the
// answer file as `stats` reads it (question in range and scored, letters a
// student could mark, not the key itself, not every question dropped), and
// only then is the file replaced (`write` false: checked only). The command
// and the results view both go through here.
struct DecisionsUpdate {
  std::filesystem::path file;                   // ANSWERS/NAME_ANS.regrade.txt
  std::vector<RegradeDecision> decisions;        // in force afterwards (before, on error), file order
  std::optional<std::string> previousText;       // the file as it was; none when there was none
  std::string error;                             // "" or what is wrong ("FILE:LINE: why" for the file)
  bool ok() const { return error.empty(); }
};
DecisionsUpdate updateDecisions(const std::filesystem::path& answerFile,
                                const std::function<void(std::vector<RegradeDecision>&)>& edit, bool write = true);

// Adds `d` to the decisions; it replaces an earlier decision of the same kind
// on the same question.
void addDecision(std::vector<RegradeDecision>& decisions, const RegradeDecision& d);

// Puts the decisions file back as `update` found it (removed when there was
// none). False when it cannot be written.
bool restoreDecisions(const DecisionsUpdate& update);

// Arguments after "regrade": [--folder DIR] NAME.ANS [--accept Q=LETTERS]
// [--credit Q] [--drop Q] [--key Q=LETTER] [--reason TEXT] [--clear Q|all]
// [--list]. Every option may repeat; --reason applies to the decisions given
// with it; --clear runs before the new decisions; a new decision replaces the
// one of the same kind on the same question. Each decision is checked
// against the answer file (question in range and scored, letters a student
// could mark, not the key itself) before the file is replaced.
// Prints the decisions in force on `out`. Returns 0, 1 bad input (nothing
// changed, "veltrane: ..." on `err`), 2 usage.
int regradeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace veltrane
