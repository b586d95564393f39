// `veltrane regrade`: records the teacher's decisions on flawed questions of
// one answer file (accept another answer, credit everyone, drop, change the
// key) in its decisions file, which `process` and `stats` then apply.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace veltrane {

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
