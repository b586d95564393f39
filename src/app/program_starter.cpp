/*
 * SpawnStarter's two entry points share one spawn routine. startIn passes a wait of 0, so the
 * child is only started. open passes verdictMs, so an opener that ends at once can be reported.
 * spawn builds a null-terminated argv over the caller's strings and starts arguments[0] with
 * posix_spawnp in a session of its own, changing first to the working folder when one is given. It
 * then polls the child every 50 ms for up to the wait before leaving it to a detached reaper
 * thread.
 */
#include "app/program_starter.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace veltrane {

std::optional<StartFailure> SpawnStarter::startIn(const std::filesystem::path& workingFolder,
                                                  const std::vector<std::string>& arguments) {
  return spawn(workingFolder, arguments, 0);
}

std::optional<StartFailure> SpawnStarter::open(const std::vector<std::string>& arguments) {
  return spawn({}, arguments, verdictMs);
}

std::optional<StartFailure> SpawnStarter::spawn(const std::filesystem::path& workingFolder,
                                                const std::vector<std::string>& arguments, int waitMs) {
  if (arguments.empty()) return StartFailure{EINVAL, std::strerror(EINVAL)};
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // argv points into the caller's strings, which outlive the posix_spawnp call. The C interface
  // wants char*, hence the const_cast.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: closing this program does not take the viewer with it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return StartFailure{rc, std::strerror(rc)};
  // Polls in 50 ms steps; with the default verdictMs of 2000 that is at most 40 checks. A child
  // that ends with status 0 in that time is a success. Any other end is a failure with number 0
  // and a text such as "xdg-open ended with status 3".
  for (int waited = 0; waited < waitMs; waited += 50) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
      const std::string how = WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                                : std::string("stopped by a signal");
      return StartFailure{0, arguments.front() + " " + how};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return std::nullopt;
}

}  // namespace veltrane
