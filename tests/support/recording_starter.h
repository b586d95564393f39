// The program starter of the tests: records each start and starts nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/program_starter.h"

namespace veltrane {

// For tests: records each argument list (and its working folder) and starts
// nothing. A queued failure is returned by the next start.
class RecordingStarter : public ProgramStarter {
public:
  std::optional<StartFailure> startIn(const std::filesystem::path& workingFolder,
                                      const std::vector<std::string>& arguments) override {
    started.push_back(arguments);
    startedIn.push_back(workingFolder);
    if (failures.empty()) return std::nullopt;
    auto f = failures.front();
    failures.erase(failures.begin());
    return f;
  }
  std::vector<std::vector<std::string>> started;
  std::vector<std::filesystem::path> startedIn;  // one per entry of `started`
  std::vector<StartFailure> failures;
};

}  // namespace veltrane
