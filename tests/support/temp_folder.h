// A program folder in a fresh temporary directory, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace veltrane::testing {

class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `lines`, each ended by CR LF, to path()/relative (folders created).
  void writeLines(const std::string& relative, const std::vector<std::string>& lines) const;
  void writeText(const std::string& relative, const std::string& text) const;
  std::string readText(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  static std::string readFile(const std::filesystem::path& path);

private:
  std::filesystem::path path_;
};

}  // namespace veltrane::testing
