#include "app/menu_folder.h"

namespace veltrane {

namespace fs = std::filesystem;

const char* const kMenuArgument = "--menu";

fs::path menuFolder(const std::string& lastUsed, const fs::path& home) {
  std::error_code ec;
  if (!lastUsed.empty() && fs::is_directory(lastUsed, ec)) return fs::path(lastUsed);
  if (home.empty()) return {};
  const fs::path folder = home / "Veltrane";
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec) ? folder : fs::path();
}

}  // namespace veltrane
