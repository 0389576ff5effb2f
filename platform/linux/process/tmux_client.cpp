#include "platform/linux/process/tmux_client.h"

#include <dirent.h>
#include <signal.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/linux/process/command_output.h"
#include "platform/linux/process/process_tree.h"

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
  const char* const argv[] = {"tmux", "-S", socket.c_str(), "list-clients", "-F", format, nullptr};
  return CommandOutput(argv, kAnswerMs);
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
