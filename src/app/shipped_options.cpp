#include "app/shipped_options.h"

#include <cstddef>
#include <string>

#include "core/replace_file.h"

namespace veltrane {

extern const unsigned char kShippedOptionsBytes[];
extern const std::size_t kShippedOptionsSize;

namespace fs = std::filesystem;

std::string_view shippedOptionsText() {
  return {reinterpret_cast<const char*>(kShippedOptionsBytes), kShippedOptionsSize};
}

bool layShippedOptions(const AppFolder& folder) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder.optionsFile(), ec))) return false;
  return static_cast<bool>(
      replaceFile(folder.optionsFile(), shippedOptionsText(), workingNameFor(folder.optionsFile())));
}

}  // namespace veltrane
