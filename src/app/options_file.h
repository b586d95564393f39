// The options file PXOpt.INI and its reader.
#pragma once

#include <string>
#include <vector>

#include "core/app_folder.h"
#include "core/settings.h"
#include "core/ui.h"

namespace veltrane {

// The instruction text of the main window in its manual form.
extern const char* const kManualInstructionText;

// Reads AppFolder/PXOpt.INI into `settings`. A missing file sets every value
// to its default and returns false. With the file present, keys that do not
// occur keep their earlier values, a key on several lines takes the last, an
// unknown key (or a line without "=") shows "PXOpt.INI Parameter Error", and
// an active section header (ending in ".1") sets hasActiveSections.
// Returns true when the file was read.
bool loadOptionSettings(const AppFolder& folder, OptionSettings& settings, Ui& ui);

// The reading of the file's lines, as loadOptionSettings does it.
void applyOptionLines(const std::vector<std::string>& lines, OptionSettings& settings, Ui& ui);

// Stores one "Key=Value" pair the way the reader does. False for an unknown key.
bool storeOptionValue(const std::string& key, const std::string& value, OptionSettings& settings);

}  // namespace veltrane
