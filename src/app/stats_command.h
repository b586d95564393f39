// `veltrane stats`: the stage-0 item analysis of answer files of any size,
// written as export files.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/app_folder.h"
#include "core/settings.h"

namespace veltrane {

// Arguments after "stats": [--folder DIR] [--export FORMATS] [--out DIR]
// [--rasch] [--cut PERCENT]... FILE...
// A FILE is a path, or else a name in DIR/ANSWERS (matched without regard to
// case). Options (AdvAnaly, Mastery1, GradeKey) come from DIR/PXOpt.INI when
// it exists. Files go to --out (default DIR/RESULTS, created), named after
// the first FILE's stem; FORMATS defaults to all. Prints each written path
// on `out`, problems on `err` as "veltrane: ...".
// --rasch adds the Rasch measures (R-rasch-items.csv, R-rasch-scores.csv and
// their JSON keys, sheets and HTML section); --rasch or --cut adds decision
// consistency at the grade key's cuts and each --cut (R-consistency.csv).
// Returns 0 all written, 1 bad input or a failed file, 2 usage error.
// Appends each NAME to `files`: the path itself when it exists, else the
// answer file of that name in the folder's ANSWERS (any case). Returns ""
// when all are found, else the message naming the first that is not.
std::string findAnswerFiles(const AppFolder& folder, const std::vector<std::string>& names,
                            std::vector<std::filesystem::path>& files);
// The folder's PXOpt.INI when it has one, else the defaults; the reader's
// messages go to `err`.
OptionSettings folderOptionSettings(const AppFolder& folder, std::ostream& err);

int statsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace veltrane
