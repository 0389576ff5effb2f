#include "platform/linux/wayland/own_window.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <unordered_map>

namespace host {

namespace {

// How long a terminal may take to pass a new title to the compositor.
constexpr auto kTitleWait = std::chrono::milliseconds(1000);

bool WriteToTerminal(const std::string& bytes) {
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(fd);
  return written == bytes.size();
}

// A title no other window has: the process and a moment of its clock.
std::string Marker() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return "TLFUNC-" + std::to_string(getpid()) + "-" + std::to_string(now.tv_sec) + "." +
         std::to_string(now.tv_nsec);
}

// The terminal's sequence that sets its window's title.
std::string TitleSequence(std::string_view utf8) {
  std::string sequence = "\033]2;";
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) sequence += c;  // no control ends it early
  return sequence + "\033\\";
}

// Terminals that keep a stack of titles save the title and give it back.
constexpr char kPushTitle[] = "\033[22;2t";
constexpr char kPopTitle[] = "\033[23;2t";

}  // namespace

bool WriteTerminalTitle(std::string_view utf8) { return WriteToTerminal(TitleSequence(utf8)); }

HSWITCH FindByTitleMarker(DesktopSession& desktop, Clock::time_point until, Clock::time_point deadline) {
  std::unordered_map<HSWITCH, std::string> before;
  for (const auto& toplevel : desktop.toplevels) before.emplace(toplevel->handle, toplevel->title);
  const std::string marker = Marker();
  if (!WriteToTerminal(kPushTitle + TitleSequence(marker))) return 0;
  HSWITCH found = 0;
  auto marked = [&] {
    for (const auto& toplevel : desktop.toplevels)
      if (toplevel->ready && toplevel->title.find(marker) != std::string::npos) found = toplevel->handle;
    return found != 0;
  };
  DispatchUntil(desktop.compositor, std::min(until, deadline), marked);
  // The title the window had, also where the terminal keeps no stack.
  auto old = before.find(found);
  WriteToTerminal(kPopTitle + (old != before.end() ? TitleSequence(old->second) : std::string()));
  if (found) {
    auto restored = [&] {
      for (const auto& toplevel : desktop.toplevels)
        if (toplevel->handle == found) return toplevel->title.find(marker) == std::string::npos;
      return true;
    };
    DispatchUntil(desktop.compositor, std::min(deadline, Clock::now() + kTitleWait), restored);
  }
  return found;
}

}  // namespace host
