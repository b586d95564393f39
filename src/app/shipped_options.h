// The files that come with the program (demo/, compiled in): the options file
// PXOpt.INI, the site file CustomS.INI and practice test 206.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/app_folder.h"

namespace veltrane {

struct ShippedFile {
  const char* name;
  const unsigned char* bytes;
  std::size_t size;
};

// The bytes of a shipped file by name, CR LF line ends included; empty for a
// name that is not shipped.
std::string_view shippedFileText(std::string_view name);
std::string_view shippedOptionsText();

// The six files of practice test 206 that the demonstrations copy in.
const std::vector<std::string_view>& practiceFileNames();

// Writes the shipped file as AppFolder/PXOpt.INI unless a file of that name is
// there. The file appears whole or not at all. Returns whether it was written;
// a folder that cannot be written leaves the program on its default options.
bool layShippedOptions(const AppFolder& folder);

// A new program folder: the practice files and CustomS.INI, each unless a
// file of its name (in any case) is there, then PXOpt.INI as above. When a
// practice file is still missing afterwards, the options file is laid with
// no demonstration chosen ("Demo1=None"), so the first start does not set up
// a demonstration that cannot work. Returns whether the practice files are all there.
bool layNewProgramFolder(const AppFolder& folder);

}  // namespace veltrane
