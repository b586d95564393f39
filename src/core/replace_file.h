// Replacing a file whole or not at all: the new content goes to a working
// file beside the target, and only a complete working file is renamed over
// the target. A reader never sees half a file; a failure leaves the target as
// it was and removes the working file.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace veltrane {

struct ReplaceOutcome {
  enum class Failed { Nothing, Write, Rename };
  Failed failed = Failed::Nothing;
  std::error_code error;  // the rename's error (Failed::Rename)
  explicit operator bool() const { return failed == Failed::Nothing; }
};

// A hidden working name beside `target`, private to this process:
// ".NAME.part<pid>".
std::filesystem::path workingNameFor(const std::filesystem::path& target);

// Renames the complete file `working` over `target`; on failure removes
// `working`.
ReplaceOutcome commitWorkingFile(const std::filesystem::path& working, const std::filesystem::path& target);

// Writes `bytes` into `working` (replacing it), then commits it over `target`.
ReplaceOutcome replaceFile(const std::filesystem::path& target, std::string_view bytes,
                           const std::filesystem::path& working);

}  // namespace veltrane
