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
  // Starts the desktop's opener (xdg-open FILE) and gives it a moment to say
  // whether some program took the file: a failure also when it ends at once
  // with another status than 0 (no viewer for that kind of file). This one
  // only starts it.
  virtual std::optional<StartFailure> open(const std::vector<std::string>& arguments) { return start(arguments); }
};

// posix_spawnp in a session of its own; the child is reaped by a detached
// waiter so that no zombie stays behind. A program without "/" in its name is
// looked up in PATH.
class SpawnStarter : public ProgramStarter {
public:
  std::optional<StartFailure> startIn(const std::filesystem::path& workingFolder,
                                      const std::vector<std::string>& arguments) override;
  // Waits up to `verdictMs` for the opener's end: an opener still running
  // then has handed the file to a program (or is that program).
  std::optional<StartFailure> open(const std::vector<std::string>& arguments) override;
  int verdictMs = 2000;

private:
  std::optional<StartFailure> spawn(const std::filesystem::path& workingFolder,
                                    const std::vector<std::string>& arguments, int waitMs);
};

}  // namespace veltrane
