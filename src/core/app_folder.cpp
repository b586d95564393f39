/*
 * Finds a folder entry by name ignoring case, and derives a companion name by replacing everything
 * after the first dot.
 */
#include "core/app_folder.h"

#include "core/text.h"

namespace veltrane {

// The exact name is tried first, avoiding a scan. An unreadable folder, a failed step of the scan,
// or no match gives an empty path.
std::filesystem::path findNoCase(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  if (name.empty()) return {};
  auto exact = folder / name;
  if (std::filesystem::is_regular_file(exact, ec)) return exact;
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (equalsNoCase(it->path().filename().string(), name) && it->is_regular_file(ec)) return it->path();
  }
  return {};
}

std::string companionName(const std::string& name, const std::string& extension) {
  // It is the first dot, so "A.B.ANS" with "IAI" gives "A.IAI".
  auto dot = name.find('.');
  if (dot == std::string::npos) return name + "." + extension;
  return name.substr(0, dot + 1) + extension;
}

}  // namespace veltrane
