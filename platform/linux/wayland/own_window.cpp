#include "platform/linux/wayland/own_window.h"

#include <string>
#include <unordered_map>

#include "platform/linux/desktop/terminal_title.h"

namespace host {

namespace {

// How long a terminal may take to pass a new title to the compositor.
constexpr auto kTitleWait = std::chrono::milliseconds(1000);

}  // namespace

HSWITCH FindByTitleMarker(DesktopSession& desktop, Clock::time_point until, Clock::time_point deadline) {
  std::unordered_map<HSWITCH, std::string> before;
  for (const auto& toplevel : desktop.toplevels) before.emplace(toplevel->handle, toplevel->title);
  const std::string marker = MarkerTitle();
  if (!PushTerminalTitle(marker)) return 0;
  HSWITCH found = 0;
  auto marked = [&] {
    for (const auto& toplevel : desktop.toplevels)
      if (toplevel->ready && toplevel->title.find(marker) != std::string::npos) found = toplevel->handle;
    return found != 0;
  };
  DispatchUntil(desktop.compositor, std::min(until, deadline), marked);
  // The title the window had, also where the terminal keeps no stack.
  auto old = before.find(found);
  PopTerminalTitle(old != before.end() ? old->second : std::string());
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
