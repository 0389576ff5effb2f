#include "platform/linux/wayland/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/codepage/utf8.h"

namespace host {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr uint32_t kGetTree = 4;
// 64 MiB, checked before the reply buffer is resized, so a wrong length field cannot ask for up to
// 4 GiB.
constexpr std::size_t kLargestReply = 64u << 20;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

int Connect(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path would leave no room for the terminating null that strcpy writes.
  if (std::strlen(path) >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// An interrupted poll starts again with the time still left, so signals cannot stretch the wait
// past the deadline. An error or hangup also counts as ready; the next send or recv then reports
// it.
bool Wait(int fd, short events, Clock::time_point deadline) {
  pollfd one{fd, events, 0};
  int ready;
  while ((ready = poll(&one, 1, MillisecondsLeft(deadline))) < 0 && errno == EINTR) {}
  return ready > 0;
}

bool SendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) sent += static_cast<std::size_t>(n);
    else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!Wait(fd, POLLOUT, deadline)) return false;
    } else return false;
  }
  return true;
}

// Reads exactly `size` bytes over as many recv calls as it takes. A return of 0 means the peer
// closed early and fails the read.
bool ReceiveAll(int fd, std::string& bytes, std::size_t size, Clock::time_point deadline) {
  bytes.resize(size);
  for (std::size_t got = 0; got < size;) {
    ssize_t n = recv(fd, bytes.data() + got, size - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!Wait(fd, POLLIN, deadline)) return false;
    } else return false;
  }
  return true;
}

// sway's tree as JSON text, or empty.
std::string GetTree(const char* path, Clock::time_point deadline) {
  Socket socket(Connect(path));
  if (socket.fd() < 0) return {};
  std::string request(kMagic, kMagicSize);
  // Payload length, then message type, in native byte order. With the 6-byte magic this makes a
  // 14-byte message, and the reply opens with the same layout.
  uint32_t header[2] = {0, kGetTree};
  request.append(reinterpret_cast<const char*>(header), sizeof header);
  if (!SendAll(socket.fd(), request, deadline)) return {};
  std::string reply;
  if (!ReceiveAll(socket.fd(), reply, kMagicSize + sizeof header, deadline)) return {};
  if (reply.compare(0, kMagicSize, kMagic) != 0) return {};
  // Copied out because the two numbers start at offset 6, which is not aligned for uint32_t.
  std::memcpy(header, reply.data() + kMagicSize, sizeof header);
  if (header[1] != kGetTree || header[0] > kLargestReply) return {};
  if (!ReceiveAll(socket.fd(), reply, header[0], deadline)) return {};
  return reply;
}

// The IPC socket of the sway at the other end of the Wayland connection:
// sway makes it in its runtime folder, where its Wayland socket is, named
// after its user and pid. $SWAYSOCK, which names the sway that ran when
// the program started, is the way only where that file is not there (a
// compositor reached through a proxy, a runtime folder of another name).
std::string SwaySocket(const Compositor& compositor) {
  ucred peer{};
  socklen_t size = sizeof peer;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (display && getsockopt(wl_display_get_fd(compositor.display), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
      peer.pid > 0) {
    std::string folder = display[0] == '/' ? std::string(display, std::strrchr(display, '/')) : runtime ? runtime : "";
    std::string path = folder + "/sway-ipc." + std::to_string(peer.uid) + "." + std::to_string(peer.pid) + ".sock";
    struct stat info {};
    if (!folder.empty() && stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return path;
  }
  const char* named = std::getenv("SWAYSOCK");
  return named ? named : "";
}

using Key = std::pair<std::string, std::string>;  // app id, title

// Every window of the tree, by app id and title, in tree order.
void CollectWindows(const nlohmann::json& node, std::multimap<Key, uint32_t>& windows, int depth) {
  // The depth limit bounds the recursion on a deeply nested tree.
  if (!node.is_object() || depth > 64) return;
  auto pid = node.find("pid");
  // Nodes without a pid, such as workspaces, add no window, but their children are still visited
  // below.
  if (pid != node.end() && pid->is_number_unsigned()) {
    auto text = [&](const char* field) {
      auto value = node.find(field);
      return value != node.end() && value->is_string() ? value->get<std::string>() : std::string();
    };
    std::string appId = text("app_id");
    // An Xwayland window has no app id; the list protocol names its class.
    auto properties = node.find("window_properties");
    if (appId.empty() && properties != node.end() && properties->is_object()) {
      auto windowClass = properties->find("class");
      if (windowClass != properties->end() && windowClass->is_string()) appId = windowClass->get<std::string>();
    }
    windows.emplace(Key{appId, text("name")}, pid->get<uint32_t>());
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    auto list = node.find(children);
    if (list != node.end() && list->is_array())
      for (const auto& child : *list) CollectWindows(child, windows, depth + 1);
  }
}

}  // namespace

void TakeTreePids(DesktopSession& desktop, const std::vector<Toplevel*>& unasked, const std::string& tree) {
  // A program may title its window with any bytes, and sway's tree holds
  // them as they are; a JSON parser refuses the whole text for one byte
  // that is not UTF-8. Such a byte reads as the list protocol's title of
  // the window does (toplevel_list.cpp), so the window still matches.
  nlohmann::json root = nlohmann::json::parse(ValidUtf8(tree), nullptr, false);
  if (root.is_discarded()) return;
  std::multimap<Key, uint32_t> windows;
  CollectWindows(root, windows, 0);
  // Windows of the same app id and title take the tree's pids in turn,
  // leaving out those that windows known before already hold.
  for (const auto& known : desktop.toplevels) {
    if (!known->wlr || !known->pid || std::find(unasked.begin(), unasked.end(), known.get()) != unasked.end()) continue;
    auto [first, last] = windows.equal_range(Key{known->appId, known->title});
    for (auto at = first; at != last; ++at)
      if (at->second == known->pid) {
        windows.erase(at);
        break;
      }
  }
  for (Toplevel* toplevel : unasked) {
    auto found = windows.find(Key{toplevel->appId, toplevel->title});
    if (found == windows.end()) continue;
    toplevel->pid = found->second;
    windows.erase(found);
    desktop.entriesStale = true;
  }
}

void AskPidsOfCompositor(DesktopSession& desktop, Clock::time_point deadline) {
  std::vector<Toplevel*> unasked;
  for (const auto& toplevel : desktop.toplevels)
    if (toplevel->wlr && toplevel->ready && !toplevel->pidAsked) unasked.push_back(toplevel.get());
  if (unasked.empty()) return;
  for (Toplevel* toplevel : unasked) toplevel->pidAsked = true;
  std::string path = SwaySocket(desktop.compositor);
  if (path.empty()) return;
  TakeTreePids(desktop, unasked, GetTree(path.c_str(), deadline));
}

}  // namespace host
