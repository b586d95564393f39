// The program folder and the process folders below it.
#pragma once

#include <filesystem>
#include <string>

namespace veltrane {

// AppFolder: the working directory at start-up (or --folder), parent of every
// path the program uses. Process folder names keep their upper-case spelling.
class AppFolder {
public:
  AppFolder() = default;
  explicit AppFolder(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  std::string text() const { return root_.string(); }

  std::filesystem::path answers() const { return root_ / "ANSWERS"; }
  std::filesystem::path iaindex() const { return root_ / "IAINDEX"; }
  std::filesystem::path results() const { return root_ / "RESULTS"; }
  std::filesystem::path keep() const { return root_ / "KEEP"; }
  std::filesystem::path scanner() const { return root_ / "SCANNER"; }
  std::filesystem::path printout() const { return root_ / "PRINTOUT"; }
  std::filesystem::path rdxtemp() const { return root_ / "RDXTEMP"; }
  std::filesystem::path vtntemp() const { return root_ / "VTNTEMP"; }
  std::filesystem::path optionsFile() const { return root_ / "PXOpt.INI"; }
  std::filesystem::path siteFile() const { return root_ / "CustomS.INI"; }
  std::filesystem::path file(const std::string& name) const { return root_ / name; }

private:
  std::filesystem::path root_;
};

// Names are matched without regard to case where the user's files may come
// from a case-insensitive system. Returns the existing entry of `folder`
// whose name equals `name` ignoring case (the exact name first), or an
// empty path when there is none.
std::filesystem::path findNoCase(const std::filesystem::path& folder, const std::string& name);

// The name up to and including the first "." followed by `extension`
// ("206A.ANS", "IAI" gives "206A.IAI"); a name without "." gets "." too.
std::string companionName(const std::string& name, const std::string& extension);

}  // namespace veltrane
