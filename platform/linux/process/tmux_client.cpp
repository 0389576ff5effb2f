#include "platform/linux/process/tmux_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/linux/process/process_tree.h"

extern char** environ;

namespace host {

namespace {

constexpr int kAnswerMs = 2000;  // tmux answers in milliseconds; a hung one is left

struct Remembered {
  std::string tmux;     // the TMUX value it belongs to
  std::string clients;  // the server's connections then (ServerConnections)
  pid_t client = 0;
};
Remembered remembered;

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// What `tmux -S socket list-clients -F format` prints; empty when tmux
// fails or does not answer in time.
std::string ListClients(const std::string& socket, const char* format) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"tmux", "-S", socket.c_str(), "list-clients", "-F", format, nullptr};
  pid_t child = 0;
  bool spawned = posix_spawnp(&child, "tmux", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (spawned) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long left = kAnswerMs - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
    pollfd p{out[0], POLLIN, 0};
    int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(child, SIGKILL);
      text.clear();
      break;
    }
    char buffer[4096];
    ssize_t got = read(out[0], buffer, sizeof buffer);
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

// The sockets the tmux server `server` has open, as /proc shows them: a
// client that attaches or leaves opens or closes one. Empty when they
// cannot be read (a server of another user).
std::string ServerConnections(const std::string& server) {
  std::string folder = "/proc/" + server + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (!fds) return {};
  std::string sockets;
  while (const dirent* fd = readdir(fds)) {
    char target[64];
    ssize_t length = readlinkat(dirfd(fds), fd->d_name, target, sizeof target);
    if (length > 7 && std::string_view(target, 7) == "socket:") sockets.append(target, static_cast<std::size_t>(length)) += ' ';
  }
  closedir(fds);
  return sockets;
}

}  // namespace

pid_t TmuxClientOf(pid_t pid) {
  // TMUX is "socket path,server pid,session number".
  std::string tmux = EnvironmentOf(pid, "TMUX");
  std::size_t first = tmux.find(','), last = tmux.rfind(',');
  if (first == std::string::npos || first == last) return 0;
  // Asked again only when a client may have come or gone: the server's
  // connections changed, or the client remembered has ended.
  std::string clients = ServerConnections(tmux.substr(first + 1, last - first - 1));
  if (remembered.tmux == tmux && !clients.empty() && remembered.clients == clients &&
      (remembered.client == 0 || Alive(remembered.client)))
    return remembered.client;
  std::string session = "$" + tmux.substr(last + 1);
  std::istringstream lines(ListClients(tmux.substr(0, first), "#{client_activity} #{client_pid} #{session_id}"));
  long long activity = 0, latest = -1;
  long client = 0;
  pid_t chosen = 0;
  std::string clientSession;
  while (lines >> activity >> client >> clientSession) {
    if (clientSession == session && activity > latest) {
      latest = activity;
      chosen = static_cast<pid_t>(client);
    }
  }
  remembered = {tmux, clients, chosen};
  return chosen;
}

}  // namespace host
