// Load Ans with another tool's export: the toolkit-free part. The desktop's
// file chooser offers importFileFilter(); for the chosen file it calls
// importForLoadAns, then refreshes box 1 and selects the answer files it
// returns.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_folder.h"
#include "core/ui.h"

namespace veltrane {

// The chooser's list of supported kinds, in the "Name (*.a *.b)" form.
std::string importFileFilter();
// Whether a file of this name is offered as an export to import (the
// extensions of importFileFilter, case ignored): what a drop on box 1 tries.
bool isImportCandidate(const std::string& fileName);

// Imports `source` (the format detected from its header; `key` for the
// exports that carry no key) into ANSWERS of `folder`.
// - A file that cannot be imported: an "Import Not Possible" message
//   (critical) naming file, line and column; nothing is written.
// - Answer files of the same names in ANSWERS: "Replace Answer File?" asks
//   (Yes/No, No by default) before anything is written; No writes nothing.
// - Done: an "Answers Imported" message lists the files written and what the
//   import changed (renamed IDs, answers with several marks, rows left out).
// Returns the answer files written, in version order; empty when nothing was.
std::vector<std::string> importForLoadAns(const AppFolder& folder, Ui& ui, const std::filesystem::path& source,
                                          const std::optional<std::filesystem::path>& key = std::nullopt);

}  // namespace veltrane
