// `veltrane import` and the imports `veltrane process` makes of export files
// given in place of answer-file names.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/app_folder.h"

namespace veltrane {

// veltrane import [--folder DIR] [--format NAME] [--key FILE] [--force] FILE...
// Exit status: 0 written, 1 bad input or a file in the way (nothing written), 2 usage.
int runImportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// For `process`: every entry of `files` that names no answer file in
// ANSWERS (and is not a path ending in .ANS) but is the path of a file is imported into ANSWERS and replaced
// by the answer file name(s) it gave. An answer file of that name that
// already holds the same text is used as it is; one that differs is left
// alone and the run refused (exit 1). nullopt when every entry is ready,
// else the exit status (1 bad input, 2 usage: an entry that is neither).
std::optional<int> importProcessInputs(const AppFolder& folder, std::vector<std::string>& files,
                                       const std::optional<std::string>& keyFile, std::ostream& err);

}  // namespace veltrane
