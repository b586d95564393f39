#include "app/shipped_options.h"

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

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
  const fs::path part = folder.root() / (".PXOpt.INI.part" + std::to_string(::getpid()));
  const std::string_view text = shippedOptionsText();
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      fs::remove(part, ec);
      return false;
    }
  }
  fs::rename(part, folder.optionsFile(), ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return false;
  }
  return true;
}

}  // namespace veltrane
