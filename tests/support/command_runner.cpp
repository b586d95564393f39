/*
 * Runs shell commands through popen and collects their standard output; runCommand also sends
 * standard error to a file in the given folder and reads it back afterwards.
 */
#include "command_runner.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace veltrane::testing {

namespace {

// Reads the pipe to its end; returns pclose's raw status (-1 when it could not start).
int readAll(const std::string& command, std::string& out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf{};
  std::size_t got;
  while ((got = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), got);
  return pclose(pipe);
}

}  // namespace

CommandResult runCommand(const std::string& command, const TempFolder& dir) {
  const auto errFile = dir.path() / "stderr.txt";
  CommandResult r;
  // The parentheses make the 2> redirect cover the whole command, even a pipeline or list.
  const int raw = readAll("(" + command + ") 2>'" + errFile.string() + "'", r.out);
  // A popen that fails, or a command ended by a signal, gives -1.
  r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = dir.readText("stderr.txt");
  return r;
}

std::string commandOutput(const std::string& command) {
  std::string out;
  readAll(command, out);
  return out;
}

}  // namespace veltrane::testing
