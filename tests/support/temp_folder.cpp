/*
 * Gives a test its own folder under the system temporary directory: the constructor creates it,
 * the members write and read files by paths relative to it in binary mode, and the destructor
 * deletes the folder with everything in it.
 */
#include "temp_folder.h"

#include <atomic>
#include <iterator>
#include <random>
#include <unistd.h>

namespace veltrane::testing {

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // The process id, a counter shared by every TempFolder in the process and a random number
  // together keep two folders apart, whether they come from one process or from tests running side
  // by side.
  path_ = std::filesystem::temp_directory_path() /
          ("veltrane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempFolder::writeLines(const std::string& relative, const std::vector<std::string>& lines) const {
  std::string text;
  // Every line, the last one included, gets CR LF, and an empty list writes an empty file.
  for (const auto& l : lines) text += l + "\r\n";
  writeText(relative, text);
}

void TempFolder::writeText(const std::string& relative, const std::string& text) const {
  auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::string TempFolder::readText(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string TempFolder::readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool TempFolder::exists(const std::string& relative) const { return std::filesystem::exists(path_ / relative); }

}  // namespace veltrane::testing
