// `veltrane slips`: a feedback slip per student from the item analysis of
// the answer files, the roster and the topics file.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "report/slips.h"

namespace veltrane {

// Arguments after "slips": [--folder DIR] [--roster FILE] [--wrong-only]
// [--paper a4|letter] [--per-page 1|2|4] [--out FILE.pdf] [--html DIR] NAME.ANS...
// A NAME is a path, or else a name in DIR/ANSWERS. With --html writes one
// page per student and DIR/mail-merge.csv and prints each path. Without
// --html, or with --out, writes the PDF (default RESULTS/<name>-slips.pdf)
// through `pdf`, which only the executable linking Qt has; without one the
// command says so and ends with 1.
// The slips' heading is the test's title: the first answer file's name with
// '_' read as a blank ("Science_Quiz_3" is "Science Quiz 3").
// Students missing from the roster are named on `err`.
// Returns 0 all written, 1 bad input or a failed file, 2 usage error.
struct SlipPdfRequest {
  const std::vector<Slip>& slips;
  std::string testTitle;
  bool letter = false;  // US letter, else A4
  std::filesystem::path file;
  int perPage = 1;      // 1, 2 or 4 slips to a sheet of paper, with cut lines between
};
// Returns "" or the reason the file could not be written.
using SlipPdfWriter = std::function<std::string(const SlipPdfRequest&)>;
int slipsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const SlipPdfWriter& pdf = {});

// Whether these arguments ask for the PDF (no --html, or --out given).
bool slipsWantPdf(const std::vector<std::string>& args);

// The heading of a test's slips from its answer file's stem.
std::string testTitleOf(const std::string& stem);

}  // namespace veltrane
