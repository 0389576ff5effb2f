#include "platform/linux/x11/display_connection.h"

#include <xcb/xcbext.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace host {

namespace {

// Long enough for a loaded desktop to answer a whole list, short enough
// that a frozen server does not look like a hung REXX program.
constexpr int kSilenceMs = 3000;
constexpr int kTcpConnectMs = 2000;

// xcb_connect to a network display blocks in connect() for as long as the
// kernel retries (minutes). Knock first, without blocking.
bool TcpDisplayAnswers(const std::string& host, int display) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(6000 + display);
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool answers = false;
  for (addrinfo* a = found; a && !answers; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      answers = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      answers = poll(&p, 1, kTcpConnectMs) == 1 &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
  }
  freeaddrinfo(found);
  return answers;
}

bool ReadableWithin(xcb_connection_t* connection, int ms) {
  pollfd p{xcb_get_file_descriptor(connection), POLLIN, 0};
  int ready;
  do ready = poll(&p, 1, ms);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace

xcb_connection_t* ConnectDisplay(int* screenNumber) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  char* host = nullptr;
  int display = 0;
  if (!xcb_parse_display(name, &host, &display, screenNumber)) return nullptr;
  std::string hostName = host ? host : "";
  std::free(host);
  bool network = !hostName.empty() && hostName != "unix" && hostName[0] != '/';
  if (network && !TcpDisplayAnswers(hostName, display)) return nullptr;
  xcb_connection_t* connection = xcb_connect(name, screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return connection;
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
    if (!ReadableWithin(connection, kSilenceMs)) return Wait::Silent;
  }
}

xcb_generic_event_t* WaitEvent(xcb_connection_t* connection) {
  xcb_flush(connection);
  for (;;) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) return event;
    if (xcb_connection_has_error(connection) || !ReadableWithin(connection, kSilenceMs))
      return nullptr;
  }
}

}  // namespace host
