/*
 * Writes new content to a working file beside the target and renames it over the target, reporting
 * in a ReplaceOutcome which step failed.
 */
#include "core/replace_file.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace veltrane {

namespace fs = std::filesystem;

fs::path workingNameFor(const fs::path& target) {
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict on "." + name.
  std::string name(1, '.');
  name += target.filename().string();
  name += ".part";
  // The process id keeps two running copies that write the same target from sharing one working
  // file.
  name += std::to_string(::getpid());
  return target.parent_path() / name;
}

ReplaceOutcome commitWorkingFile(const fs::path& working, const fs::path& target) {
  ReplaceOutcome outcome;
  fs::rename(working, target, outcome.error);
  if (outcome.error) {
    outcome.failed = ReplaceOutcome::Failed::Rename;
    std::error_code ignored;
    fs::remove(working, ignored);
  }
  return outcome;
}

ReplaceOutcome replaceFile(const fs::path& target, std::string_view bytes, const fs::path& working) {
  {
    std::ofstream out(working, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed final flush count as a write failure; a Write
    // outcome carries no error code.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(working, ignored);
      return ReplaceOutcome{ReplaceOutcome::Failed::Write, {}};
    }
  }
  return commitWorkingFile(working, target);
}

}  // namespace veltrane
