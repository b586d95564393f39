// Runs a shell command the way a user or script runs veltrane: what it
// prints, its exit status, and what it says on standard error.
#pragma once

#include <string>

#include "temp_folder.h"

namespace veltrane::testing {

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// `command` runs under /bin/sh; its standard error goes through a file in `dir`.
CommandResult runCommand(const std::string& command, const TempFolder& dir);

// Standard output of `command` alone (standard error is left as it is).
std::string commandOutput(const std::string& command);

}  // namespace veltrane::testing
