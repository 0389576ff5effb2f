// The shell's switch list services over the X11 window manager's client
// list. A switch handle is the client window's id, and so is its hwnd.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/x11/desktop_call.h"
#include "platform/linux/x11/client_list.h"
#include "platform/linux/x11/manager_wait.h"
#include "platform/linux/process/process_tree.h"
#include "platform/linux/x11/server_time.h"
#include "platform/linux/process/tmux_client.h"
#include "platform/linux/x11/window_fields.h"
#include "platform/linux/x11/window_title.h"
#include "platform/shell.h"

namespace {

constexpr uint32_t kFailed = 1;
// How long after a terminal starts its window may take to be listed, and
// how often the list is looked at meanwhile.
constexpr double kWindowGraceSeconds = 2.0;
constexpr double kWindowPollSeconds = 0.05;
// EWMH source indication: the request comes from a pager, i.e. from the
// user's choice, so the manager switches desktop and raises without
// second-guessing it as focus stealing.
constexpr auto kFromPager = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;

std::string_view Title(const SWCNTRL& control) {
  return {control.szSwtitle, strnlen(control.szSwtitle, sizeof control.szSwtitle)};
}

// A window state the manager is asked to set or clear.
struct StateChange {
  xcb_atom_t state;
  bool on;
};

void RequestState(host::DesktopSession& desktop, xcb_window_t window, StateChange change) {
  // The window is managed, so the manager owns its state: ask, as EWMH says.
  xcb_ewmh_request_change_wm_state(&desktop.ewmh, desktop.screenNumber, window,
                                   change.on ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                   change.state, XCB_ATOM_NONE, kFromPager);
}

// Whether the window's _NET_WM_STATE shows every change.
bool StatesShown(host::DesktopSession& desktop, xcb_window_t window, const std::vector<StateChange>& changes) {
  host::Reply reply;
  Collect(desktop, xcb_ewmh_get_wm_state(&desktop.ewmh, window).sequence, reply);
  auto* property = reply.As<xcb_get_property_reply_t>();
  if (!property) return true;  // gone, or silent: nothing more to wait for
  xcb_ewmh_get_atoms_reply_t states{};
  // Parsed in place: `reply` keeps the memory (no wipe of `states`). A
  // window without the property has no state at all.
  if (!xcb_ewmh_get_wm_state_from_reply(&states, property)) states.atoms_len = 0;
  for (const StateChange& change : changes) {
    bool set = std::find(states.atoms, states.atoms + states.atoms_len, change.state) != states.atoms + states.atoms_len;
    if (set != change.on) return false;
  }
  return true;
}

// Leaves out of `changes` the states that the manager's _NET_SUPPORTED (the
// answer to request `sequence`) does not name; a manager that publishes
// none is taken to support them all.
void KeepSupported(host::DesktopSession& desktop, unsigned sequence, std::vector<StateChange>& changes) {
  host::Reply reply;
  Collect(desktop, sequence, reply);
  xcb_ewmh_get_atoms_reply_t supported{};
  auto* property = reply.As<xcb_get_property_reply_t>();
  // Parsed in place: `reply` keeps the memory.
  if (!property || !xcb_ewmh_get_supported_from_reply(&supported, property)) return;
  xcb_atom_t* end = supported.atoms + supported.atoms_len;
  std::erase_if(changes, [&](const StateChange& change) { return std::find(supported.atoms, end, change.state) == end; });
}

// A CARDINAL property of one window (a desktop number), or `otherwise`.
uint32_t Cardinal(host::DesktopSession& desktop, unsigned sequence, uint32_t otherwise) {
  host::Reply reply;
  Collect(desktop, sequence, reply);
  uint32_t value = otherwise;
  auto* property = reply.As<xcb_get_property_reply_t>();
  return property && xcb_ewmh_get_cardinal_from_reply(&value, property) ? value : otherwise;
}

uint32_t CurrentDesktopNumber(host::DesktopSession& desktop) {
  return Cardinal(desktop, xcb_ewmh_get_current_desktop(&desktop.ewmh, desktop.screenNumber).sequence, 0);
}

xcb_window_t ActiveWindow(host::DesktopSession& desktop) {
  host::Reply reply;
  Collect(desktop, xcb_ewmh_get_active_window(&desktop.ewmh, desktop.screenNumber).sequence, reply);
  xcb_window_t active = 0;
  auto* property = reply.As<xcb_get_property_reply_t>();
  return property && xcb_ewmh_get_window_from_reply(&active, property) ? active : 0;
}

// The entry of `handle` as it stands now; nullptr when it is not listed.
const SWCNTRL* CurrentEntry(host::DesktopSession& desktop, HSWITCH handle) {
  return host::RefreshClients(desktop) ? host::FindClient(desktop, handle) : nullptr;
}

bool InList(host::DesktopSession& desktop, xcb_window_t window) { return CurrentEntry(desktop, window) != nullptr; }

bool QueryEntry(host::DesktopSession& desktop, HSWITCH handle, SWCNTRL& control) {
  const SWCNTRL* found = CurrentEntry(desktop, handle);
  control = found ? *found : SWCNTRL{};
  // A process may start a session of its own, or end, at any time: read
  // now, as cheap as a look at its pid.
  if (found) control.idSession = host::SessionOf(control.idProcess);
  return found != nullptr;
}

// The entry of the first of `processes` that owns a window.
HSWITCH EntryOfProcesses(const std::vector<SWENTRY>& entries, const std::vector<pid_t>& processes) {
  for (pid_t process : processes)
    for (const SWENTRY& entry : entries)
      if (entry.swctl.idProcess == static_cast<uint32_t>(process)) return entry.hswitch;
  return 0;
}

// The age of the youngest of the processes after the first (the caller
// itself), up to the grace of a new terminal.
double YoungestAge(const std::vector<pid_t>& processes) {
  double youngest = kWindowGraceSeconds;
  for (std::size_t k = 1; k < processes.size(); ++k) {
    double age = host::ProcessAge(processes[k]);
    if (age >= 0 && age < youngest) youngest = age;
  }
  return youngest;
}

}  // namespace

uint32_t WinQuerySwitchList(HAB, SWBLOCK* block, uint32_t length) {
  const host::DesktopCall call;
  host::DesktopSession* desktop = host::CurrentDesktop();
  if (!block) {
    // Counting needs no field of any window.
    if (!desktop || !host::RefreshClients(*desktop, false)) return 0;
    desktop->kept.justCounted = true;
    return static_cast<uint32_t>(host::ClientEntries(*desktop).size());
  }
  if (length < SWBLOCK_HEADER) return 0;
  // The filling call that follows a counting call answers from the view
  // the count came from: count and entries agree.
  if (desktop && !(desktop->kept.justCounted ? host::CompleteEntries(*desktop) : host::RefreshClients(*desktop)))
    desktop = nullptr;
  auto* bytes = reinterpret_cast<unsigned char*>(block);
  uint32_t room = (length - SWBLOCK_HEADER) / sizeof(SWENTRY);
  uint32_t written = 0;
  if (desktop) {
    desktop->kept.justCounted = false;
    const std::vector<SWENTRY>& entries = host::ClientEntries(*desktop);
    written = static_cast<uint32_t>(std::min<std::size_t>(room, entries.size()));
    if (written) std::memcpy(bytes + SWBLOCK_HEADER, entries.data(), written * sizeof(SWENTRY));
  }
  std::memcpy(bytes, &written, sizeof written);
  return written;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid) {
  const host::DesktopCall call;
  host::DesktopSession* desktop = host::CurrentDesktop();
  if (!desktop) return 0;
  if (hwnd != 0) return InList(*desktop, hwnd) ? hwnd : 0;
  // The nearest process up the tree that owns a window: a program run in a
  // terminal belongs to the terminal's entry; in a tmux pane, to that of
  // the terminal its client runs in.
  std::vector<pid_t> chain = host::ProcessAndAncestors(static_cast<pid_t>(pid));
  if (chain.empty()) return 0;
  if (pid_t client = host::TmuxClientOf(static_cast<pid_t>(pid))) {
    std::vector<pid_t> more = host::ProcessAndAncestors(client);
    chain.insert(chain.end(), more.begin(), more.end());
  }
  // A terminal that has just started may not be listed yet: while one of
  // those processes is that young, wait for the manager to list it.
  double youngest = -1;
  for (double waited = 0;; waited += kWindowPollSeconds) {
    if (!host::RefreshClients(*desktop)) return 0;
    if (HSWITCH found = EntryOfProcesses(host::ClientEntries(*desktop), chain)) return found;
    if (youngest < 0) youngest = YoungestAge(chain);
    if (youngest + waited >= kWindowGraceSeconds) return 0;
    usleep(static_cast<useconds_t>(kWindowPollSeconds * 1e6));
  }
}

uint32_t WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* control) {
  const host::DesktopCall call;
  if (!control) return kFailed;
  *control = SWCNTRL{};
  host::DesktopSession* desktop = host::CurrentDesktop();
  return desktop && QueryEntry(*desktop, handle, *control) ? 0 : kFailed;
}

uint32_t WinChangeSwitchEntry(HSWITCH handle, const SWCNTRL* control) {
  const host::DesktopCall call;
  host::DesktopSession* session = host::CurrentDesktop();
  SWCNTRL current;
  if (!control || !session || !QueryEntry(*session, handle, current)) return kFailed;
  host::DesktopSession& desktop = *session;
  // Only what differs is written, so handing back a queried record with one
  // field changed touches nothing else (a title cut to 63 characters stays
  // whole). The flag that hides an entry is SWL_INVISIBLE, and the one that
  // keeps it from being jumped to SWL_NOTJUMPABLE.
  if (Title(*control) != Title(current)) host::SetWindowTitle(desktop.connection, handle, Title(*control),
                         {desktop.ewmh._NET_WM_NAME, desktop.ewmh.UTF8_STRING});
  std::vector<StateChange> changes;
  if (control->uchVisibility != current.uchVisibility)
    changes.push_back({desktop.ewmh._NET_WM_STATE_SKIP_TASKBAR, (control->uchVisibility & SWL_INVISIBLE) != 0});
  if (control->fbJump != current.fbJump)
    changes.push_back({desktop.ewmh._NET_WM_STATE_SKIP_PAGER, (control->fbJump & SWL_NOTJUMPABLE) != 0});
  for (const StateChange& change : changes) RequestState(desktop, handle, change);
  unsigned supported = changes.empty() ? 0 : xcb_ewmh_get_supported(&desktop.ewmh, desktop.screenNumber).sequence;
  // The title is ours to write and is there once the server has it; the
  // states are the manager's, and a read right after this call is to see
  // them changed.
  if (!host::Sync(desktop)) {
    if (supported) xcb_discard_reply(desktop.connection, supported);
    return kFailed;
  }
  // Not waited for: what the manager says it cannot do.
  if (supported) KeepSupported(desktop, supported, changes);
  if (!changes.empty()) host::AwaitManager(desktop, [&] { return StatesShown(desktop, handle, changes); });
  return desktop.silent ? kFailed : 0;
}

uint32_t WinSwitchToProgram(HSWITCH handle) {
  const host::DesktopCall call;
  host::DesktopSession* session = host::CurrentDesktop();
  if (!session) return kFailed;
  host::DesktopSession& desktop = *session;
  // These travel with the list request.
  RequestServerTime(desktop);
  unsigned itsDesktop = xcb_ewmh_get_wm_desktop(&desktop.ewmh, handle).sequence;
  unsigned shownDesktop = xcb_ewmh_get_current_desktop(&desktop.ewmh, desktop.screenNumber).sequence;
  bool known = InList(desktop, handle);
  xcb_timestamp_t time = CollectServerTime(desktop);
  constexpr uint32_t kEveryDesktop = 0xFFFFFFFF;
  uint32_t target = Cardinal(desktop, itsDesktop, kEveryDesktop);
  uint32_t shown = Cardinal(desktop, shownDesktop, kEveryDesktop);
  if (!known) return kFailed;
  // As a pager does: show the window's own desktop first. Asked to activate
  // a window elsewhere, some managers only mark it as wanting attention,
  // others pull it over to the desktop shown.
  if (target != kEveryDesktop && shown != kEveryDesktop && target != shown) {
    xcb_ewmh_request_change_current_desktop(&desktop.ewmh, desktop.screenNumber, target, time);
    host::AwaitManager(desktop, [&] { return CurrentDesktopNumber(desktop) == target; });
  }
  // Activation also restores a minimised window.
  xcb_ewmh_request_change_active_window(&desktop.ewmh, desktop.screenNumber, handle, kFromPager, time,
                                        XCB_NONE);
  if (!host::Sync(desktop)) return kFailed;
  host::AwaitManager(desktop, [&] { return ActiveWindow(desktop) == handle; });
  return desktop.silent ? kFailed : 0;
}
