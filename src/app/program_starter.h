// Starting outside programs (text viewer, word processor, scanner-file
// converter): from an argument list, never through a shell, without waiting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// Why a start failed: the system's error number and its description.
struct StartFailure {
  int number = 0;
  std::string description;
};

class ProgramStarter {
public:
  virtual ~ProgramStarter() = default;
  // Starts arguments[0] with arguments[1..] in the background, in
  // `workingFolder` (empty: this program's working folder).
  // REQUIRES: arguments is not empty. Returns nullopt once the program runs.
  virtual std::optional<StartFailure> startIn(const std::filesystem::path& workingFolder,
                                              const std::vector<std::string>& arguments) = 0;
  std::optional<StartFailure> start(const std::vector<std::string>& arguments) { return startIn({}, arguments); }
};

// posix_spawnp in a session of its own; the child is reaped by a detached
// waiter so that no zombie stays behind. A program without "/" in its name is
// looked up in PATH.
class SpawnStarter : public ProgramStarter {
public:
  std::optional<StartFailure> startIn(const std::filesystem::path& workingFolder,
                                      const std::vector<std::string>& arguments) override;
};

}  // namespace veltrane
