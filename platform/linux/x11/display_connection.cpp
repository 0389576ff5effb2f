#include "platform/linux/x11/display_connection.h"

#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/x11/desktop_call.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft() {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(CallEnd() - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the call's time is up.
bool ReadyInTime(int fd, short events) {
  pollfd p{fd, events, 0};
  int ready;
  do ready = poll(&p, 1, MillisecondsLeft());
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// A socket connected to `address`, without blocking past the call's time;
// -1 when nobody listens there or nobody answered in time.
int ConnectInTime(const sockaddr* address, socklen_t size) {
  int fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, address, size) == 0) return fd;
  int error = errno;
  socklen_t length = sizeof error;
  if (error == EINPROGRESS && ReadyInTime(fd, POLLOUT) &&
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
    return fd;
  close(fd);
  return -1;
}

int ConnectUnix(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
  if (path.size() + offset >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  return ConnectInTime(reinterpret_cast<sockaddr*>(&address), size);
}

int ConnectTcp(const std::string& host, int display) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(6000 + display).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = ConnectInTime(a->ai_addr, a->ai_addrlen);
  freeaddrinfo(found);
  return fd;
}

// The server's socket as libxcb finds it: a local display by its abstract
// name, then by its file; a path as given; anything else over TCP.
int ConnectServer(const std::string& host, int display) {
  if (host.empty() || host == "unix") {
    std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    int fd = ConnectUnix(path, true);
    return fd >= 0 ? fd : ConnectUnix(path, false);
  }
  if (host[0] == '/') return ConnectUnix(host, false);
  return ConnectTcp(host, display);
}

// How a server that took the connection answers a connection setup within
// the call's time. The setup names no authorisation, so a server that
// wants one answers too, with a refusal: that is answer enough.
enum class Knock { Silent, LetIn, WantsAuthorisation };

Knock KnockAt(int fd) {
  const uint16_t one = 1;
  const bool little = *reinterpret_cast<const uint8_t*>(&one) == 1;
  // Byte order, unused, protocol 11.0, no authorisation name or data.
  const uint8_t setup[12] = {static_cast<uint8_t>(little ? 'l' : 'B'), 0,
                             little ? uint8_t{11} : uint8_t{0}, little ? uint8_t{0} : uint8_t{11}};
  if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) != sizeof setup) return Knock::Silent;
  uint8_t status;  // 1: success; 0: failed, 2: authenticate
  for (;;) {
    ssize_t got = recv(fd, &status, 1, 0);
    if (got == 1) return status == 1 ? Knock::LetIn : Knock::WantsAuthorisation;
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) return Knock::Silent;
    if (!ReadyInTime(fd, POLLIN)) return Knock::Silent;
  }
}

// The entry of the user's authority file (XAUTHORITY, or ~/.Xauthority)
// for the display at the other end of `fd`, looked up as libxcb's own
// connect does: a display on this machine (a unix socket, or TCP to the
// loopback address) by this machine's name, another by its address.
class Authorisation {
 public:
  Authorisation(int fd, int display) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return;
    uint16_t family = FamilyLocal;
    std::string address;
    if (peer.ss_family == AF_INET) {
      const in_addr& ip = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
      if (ip.s_addr != htonl(INADDR_LOOPBACK)) family = XCB_FAMILY_INTERNET;
      address.assign(reinterpret_cast<const char*>(&ip), sizeof ip);
    } else if (peer.ss_family == AF_INET6) {
      const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
      const bool mapped = IN6_IS_ADDR_V4MAPPED(&ip);
      const char* bytes = reinterpret_cast<const char*>(&ip);
      if (mapped) address.assign(bytes + 12, 4);
      else address.assign(bytes, sizeof ip);
      in_addr_t v4 = 0;
      if (mapped) std::memcpy(&v4, bytes + 12, 4);
      if (mapped ? v4 != htonl(INADDR_LOOPBACK) : !IN6_IS_ADDR_LOOPBACK(&ip))
        family = mapped ? XCB_FAMILY_INTERNET : XCB_FAMILY_INTERNET_6;
    } else if (peer.ss_family != AF_UNIX) {
      return;
    }
    if (family == FamilyLocal) {
      char name[256] = {};
      if (gethostname(name, sizeof name - 1) != 0) return;
      address = name;
    }
    std::string number = std::to_string(display);
    char kind[] = "MIT-MAGIC-COOKIE-1";
    char* kinds[] = {kind};
    const int lengths[] = {static_cast<int>(sizeof kind - 1)};
    entry_ = XauGetBestAuthByAddr(family, static_cast<unsigned short>(address.size()), address.data(),
                                  static_cast<unsigned short>(number.size()), number.data(), 1, kinds, lengths);
    if (entry_) info_ = {entry_->name_length, entry_->name, entry_->data_length, entry_->data};
  }
  ~Authorisation() {
    if (entry_) XauDisposeAuth(entry_);
  }
  Authorisation(const Authorisation&) = delete;
  Authorisation& operator=(const Authorisation&) = delete;
  xcb_auth_info_t* Info() { return entry_ ? &info_ : nullptr; }

 private:
  Xauth* entry_ = nullptr;
  xcb_auth_info_t info_{};
};

// libxcb's handshake over the connected socket `fd`, which stays ours: libxcb
// gets a descriptor of its own (and closes it when the handshake fails), and
// the watchdog shuts the socket down through ours when the server stops
// answering. nullptr when not even that could start.
xcb_connection_t* Handshake(int fd, int display) {
  Authorisation authorisation(fd, display);
  int theirs = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  xcb_connection_t* connection = nullptr;
  if (theirs >= 0) {
    WatchSocket(fd);
    connection = xcb_connect_to_fd(theirs, authorisation.Info());
    WatchSocket(-1);
  }
  close(fd);
  return connection;
}

}  // namespace

xcb_connection_t* ConnectDisplay(int* screenNumber, Connect* outcome) {
  *outcome = Connect::NoDisplay;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  char* host = nullptr;
  int display = 0;
  if (!xcb_parse_display(name, &host, &display, screenNumber)) return nullptr;
  std::string hostName = host ? host : "";
  std::free(host);
  int fd = ConnectServer(hostName, display);
  *outcome = Connect::Unreachable;
  if (fd < 0) return nullptr;
  xcb_connection_t* connection = Handshake(fd, display);
  if (!connection) return nullptr;
  if (!xcb_connection_has_error(connection)) {
    *outcome = Connect::Opened;
    return connection;
  }
  xcb_disconnect(connection);
  *outcome = Connect::Silent;
  if (WatchdogFired()) return nullptr;
  // Turned away for the authorisation we hold, or gone in between: a knock
  // that names none tells which.
  int knock = ConnectServer(hostName, display);
  Knock answer = knock < 0 ? Knock::Silent : KnockAt(knock);
  if (knock >= 0) close(knock);
  if (answer == Knock::Silent) *outcome = knock < 0 ? Connect::Unreachable : Connect::Silent;
  else *outcome = answer == Knock::WantsAuthorisation ? Connect::Refused : Connect::Unreachable;
  return nullptr;
}

Wait WaitReply(xcb_connection_t* connection, unsigned sequence, void** reply,
               xcb_generic_error_t** error) {
  *reply = nullptr;
  *error = nullptr;
  xcb_flush(connection);
  for (;;) {
    if (xcb_poll_for_reply(connection, sequence, reply, error))
      return *reply || *error ? Wait::Answered : Wait::Gone;
    if (xcb_connection_has_error(connection)) return Wait::Gone;
    if (!ReadyInTime(xcb_get_file_descriptor(connection), POLLIN)) {
      xcb_discard_reply(connection, sequence);  // a slow server's answer, when it comes
      return Wait::Silent;
    }
  }
}

xcb_generic_event_t* WaitEvent(xcb_connection_t* connection) {
  xcb_flush(connection);
  for (;;) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) return event;
    if (xcb_connection_has_error(connection) ||
        !ReadyInTime(xcb_get_file_descriptor(connection), POLLIN))
      return nullptr;
  }
}

}  // namespace host
