// The shell's switch list services over the Wayland compositor's window
// list. A switch handle is our own number for a window, and so is its hwnd.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plasma-window-management-client-protocol.h"
#include "platform/linux/codepage/cp866.h"
#include "platform/linux/wayland/desktop_session.h"
#include "platform/linux/wayland/own_window.h"
#include "platform/linux/wayland/sway_ipc.h"
#include "platform/linux/wayland/xwayland_windows.h"
#include "platform/linux/process/process_tree.h"
#include "platform/linux/process/tmux_client.h"
#include "platform/shell.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

constexpr uint32_t kFailed = 1;
// How long after a terminal starts its window may take to be listed, and
// how often the list is looked at meanwhile.
constexpr auto kWindowGrace = std::chrono::milliseconds(2000);
// How long a terminal may take to show a title it is given.
constexpr auto kMarkerWait = std::chrono::milliseconds(1000);
// How long the compositor may take to carry out a request.
constexpr auto kChangeWait = std::chrono::milliseconds(1000);

// Calls may come from several interpreter threads at once.
std::mutex calls;

// One call: its deadline and the session brought up to date. A call that
// reads process ids (`pids`) also has sway's IPC asked for those of new
// windows: its tree is large (1.6 KB a window), and the list alone, which
// searches and walks read, needs none. KWin's Xwayland windows that lack
// a pid or a title are looked up in X at every call, once each.
// The filling call that follows a counting call (`filling`) answers from
// the view the count came from, without a round trip of its own.
struct Call {
  explicit Call(bool pids, bool filling = false) : desktop(Session(filling)) {
    if (desktop && pids) host::AskPidsOfCompositor(*desktop, deadline);
    if (desktop) host::AskXwayland(*desktop);
  }
  std::lock_guard<std::mutex> lock{calls};
  host::Clock::time_point deadline = host::Clock::now() + host::kCallBound;
  host::DesktopSession* desktop;

 private:
  host::DesktopSession* Session(bool filling) {
    const host::DesktopSession* kept = host::KeptDesktop();
    return host::CurrentDesktop(deadline, !(filling && kept && kept->justCounted));
  }
};

std::string_view Title(const SWCNTRL& control) {
  return {control.szSwtitle, strnlen(control.szSwtitle, sizeof control.szSwtitle)};
}

// Waits a while for the compositor to show a change it was asked for.
void AwaitChange(const Call& call, const std::function<bool()>& shown) {
  if (call.desktop) DispatchUntil(call.desktop->compositor, std::min(call.deadline, host::Clock::now() + kChangeWait), shown);
}

bool EntryOf(host::DesktopSession& desktop, HSWITCH handle, SWCNTRL& control) {
  const SWENTRY* entry = host::FindEntry(desktop, handle);
  if (entry) control = entry->swctl;
  return entry != nullptr;
}

const host::Toplevel* Shown(host::DesktopSession& desktop, HSWITCH handle) {
  return host::FindToplevel(desktop, handle);
}

// The entries of the first of `processes` that owns windows.
std::vector<HSWITCH> EntriesOfProcesses(const std::vector<SWENTRY>& entries, const std::vector<pid_t>& processes) {
  std::vector<HSWITCH> found;
  for (pid_t process : processes) {
    for (const SWENTRY& entry : entries)
      if (entry.swctl.idProcess == static_cast<uint32_t>(process)) found.push_back(entry.hswitch);
    if (!found.empty()) break;
  }
  return found;
}

bool Young(const std::vector<pid_t>& processes) {
  for (std::size_t k = 1; k < processes.size(); ++k) {
    double age = host::ProcessAge(processes[k]);
    if (age >= 0 && age < std::chrono::duration<double>(kWindowGrace).count()) return true;
  }
  return false;
}

}  // namespace

uint32_t WinQuerySwitchList(HAB, SWBLOCK* block, uint32_t length) {
  Call call(false, block != nullptr);
  host::DesktopSession* desktop = call.desktop;
  if (!block) {
    if (!desktop) return 0;
    desktop->justCounted = true;
    return static_cast<uint32_t>(host::Entries(*desktop).size());
  }
  if (length < SWBLOCK_HEADER) return 0;
  auto* bytes = reinterpret_cast<unsigned char*>(block);
  uint32_t room = (length - SWBLOCK_HEADER) / sizeof(SWENTRY);
  uint32_t written = 0;
  if (desktop) {
    const std::vector<SWENTRY>& entries = host::Entries(*desktop);
    desktop->justCounted = false;
    written = static_cast<uint32_t>(std::min<std::size_t>(room, entries.size()));
    if (written) std::memcpy(bytes + SWBLOCK_HEADER, entries.data(), written * sizeof(SWENTRY));
  }
  std::memcpy(bytes, &written, sizeof written);
  return written;
}

namespace {

// The window of `pid` or of its nearest ancestor that has one; for this
// process, its own window, remembered.
HSWITCH WindowOfProcess(Call& call, pid_t pid) {
  host::DesktopSession* desktop = call.desktop;
  const bool own = pid == getpid();
  if (own && desktop->ownWindow && host::FindToplevel(*desktop, desktop->ownWindow)) return desktop->ownWindow;
  // The nearest process up the tree that owns a window: a program run in a
  // terminal belongs to the terminal's entry; in a tmux pane, to that of
  // the terminal its client runs in.
  std::vector<pid_t> chain = host::ProcessAndAncestors(pid);
  if (chain.empty()) return 0;
  if (pid_t client = host::TmuxClientOf(pid)) {
    std::vector<pid_t> more = host::ProcessAndAncestors(client);
    chain.insert(chain.end(), more.begin(), more.end());
  }
  // A terminal that has just started may not be listed yet.
  const auto graceEnd = std::min(call.deadline, host::Clock::now() + kWindowGrace);
  std::vector<HSWITCH> found;
  auto listed = [&] {
    found = EntriesOfProcesses(host::Entries(*desktop), chain);
    return !found.empty();
  };
  const bool young = Young(chain);
  if (!listed() && young) DispatchUntil(desktop->compositor, graceEnd, listed);
  if (!own) return found.empty() ? 0 : found.front();
  // Several windows of one process (a terminal server, whose new window may
  // not be shown yet while its others are), or no pids at all: the
  // process's own terminal says which window is its.
  HSWITCH handle = found.size() == 1 && !young ? found.front() : 0;
  if (handle == 0) handle = host::FindByTitleMarker(*desktop, std::max(graceEnd, host::Clock::now() + kMarkerWait), call.deadline);
  if (handle == 0 && !found.empty()) handle = found.front();
  desktop->ownWindow = handle;
  return handle;
}

}  // namespace

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid) {
  Call call(hwnd == 0);
  if (!call.desktop) return 0;
  if (hwnd != 0) return host::FindToplevel(*call.desktop, hwnd) ? hwnd : 0;
  return WindowOfProcess(call, static_cast<pid_t>(pid));
}

uint32_t WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* control) {
  Call call(true);
  if (!control) return kFailed;
  *control = SWCNTRL{};
  return call.desktop && EntryOf(*call.desktop, handle, *control) ? 0 : kFailed;
}

uint32_t WinChangeSwitchEntry(HSWITCH handle, const SWCNTRL* control) {
  Call call(true);
  SWCNTRL current{};
  if (!control || !call.desktop || !EntryOf(*call.desktop, handle, current)) return kFailed;
  host::DesktopSession& desktop = *call.desktop;
  if (!host::FindToplevel(desktop, handle)) return kFailed;
  uint32_t result = 0;
  // Only what differs is written, so handing back a queried record with one
  // field changed touches nothing else. The compositor owns every other
  // window's title; the program's own terminal takes a new one.
  if (Title(*control) != Title(current)) {
    std::string utf8 = host::Cp866ToUtf8(Title(*control));
    if (!desktop.ownWindow) WindowOfProcess(call, getpid());
    if (handle == desktop.ownWindow && host::WriteTerminalTitle(utf8))
      AwaitChange(call, [&] { return Shown(desktop, handle) && Shown(desktop, handle)->title == utf8; });
    else
      result = kFailed;
  }
  // KDE keeps a window out of the task bar and the switcher on request;
  // wlroots' protocol has no such state. (Waiting for the title may have
  // seen the window go.)
  host::Toplevel* toplevel = host::FindToplevel(desktop, handle);
  if (toplevel && toplevel->plasma) {
    uint32_t flags = 0, states = 0;
    bool hidden = control->uchVisibility & SWL_INVISIBLE, unjumpable = control->fbJump & SWL_NOTJUMPABLE;
    if (control->uchVisibility != current.uchVisibility) {
      flags |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;
      if (hidden) states |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;
    }
    if (control->fbJump != current.fbJump) {
      flags |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPSWITCHER;
      if (unjumpable) states |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPSWITCHER;
    }
    if (flags) {
      org_kde_plasma_window_set_state(toplevel->plasma, flags, states);
      AwaitChange(call, [&] {
        const host::Toplevel* shown = Shown(desktop, handle);
        return !shown || ((!(flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR) || shown->skipTaskbar == hidden) &&
                          (!(flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPSWITCHER) || shown->skipSwitcher == unjumpable));
      });
    }
  }
  return desktop.compositor.failed ? kFailed : result;
}

uint32_t WinSwitchToProgram(HSWITCH handle) {
  Call call(false);
  if (!call.desktop) return kFailed;
  host::DesktopSession& desktop = *call.desktop;
  host::Toplevel* toplevel = host::FindToplevel(desktop, handle);
  if (!toplevel) return kFailed;
  // Activation restores a minimised window on KDE; wlroots' compositors are
  // asked to restore it first.
  if (toplevel->plasma) {
    org_kde_plasma_window_set_state(toplevel->plasma,
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE | ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED,
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
  } else {
    if (!desktop.compositor.seat) return kFailed;
    if (toplevel->minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(toplevel->wlr);
    zwlr_foreign_toplevel_handle_v1_activate(toplevel->wlr, desktop.compositor.seat);
  }
  AwaitChange(call, [&] {
    const host::Toplevel* shown = Shown(desktop, handle);
    return !shown || shown->active;
  });
  return desktop.compositor.failed ? kFailed : 0;
}
