/*
 * Runs the command with its output on a pipe and gathers that until end of file, then reaps the
 * child so that no zombie stays. One deadline bounds all the reads together.
 */
#include "platform/linux/process/command_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/process/now_ms.h"

extern char** environ;

namespace host {

std::string CommandOutput(const char* const argv[], int boundMs) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const bool spawned =
      posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go: while it is open, the reads below never see end
  // of file.
  close(out[1]);
  std::string text;
  const long long deadline = NowMs() + boundMs;
  while (spawned) {
    const long long left = deadline - NowMs();
    pollfd p{out[0], POLLIN, 0};
    const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    // The time left is worked out anew on each turn, so signals do not stretch the bound.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(child, SIGKILL);
      // Output cut off by the deadline is dropped whole.
      text.clear();
      break;
    }
    char buffer[4096];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  if (spawned) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return text;
}

}  // namespace host
