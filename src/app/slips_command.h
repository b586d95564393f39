// `veltrane slips`: a feedback slip per student from the item analysis of
// the answer files, the roster and the topics file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace veltrane {

// Arguments after "slips": [--folder DIR] [--roster FILE] [--wrong-only]
// [--paper a4|letter] [--out FILE.pdf] [--html DIR] NAME.ANS...
// A NAME is a path, or else a name in DIR/ANSWERS. With --html writes one
// page per student and DIR/mail-merge.csv and prints each path. The PDF is
// drawn by the window's executable; this build has no PDF writer yet, so
// without --html the command says so and ends with 1.
// Students missing from the roster are named on `err`.
// Returns 0 all written, 1 bad input or a failed file, 2 usage error.
int slipsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace veltrane
