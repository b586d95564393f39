// The options file PXOpt.INI as it comes with the program (demo/PXOpt.INI,
// compiled in).
#pragma once

#include <string_view>

#include "core/app_folder.h"

namespace veltrane {

// The bytes of the shipped file, CR LF line ends included.
std::string_view shippedOptionsText();

// Writes the shipped file as AppFolder/PXOpt.INI unless a file of that name is
// there. The file appears whole or not at all. Returns whether it was written;
// a folder that cannot be written leaves the program on its default options.
bool layShippedOptions(const AppFolder& folder);

}  // namespace veltrane
