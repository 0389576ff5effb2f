// What the process knows of the compositor's windows between calls, kept
// up to date by the window list protocol's events: wlroots' foreign
// toplevel manager or KDE's window management. A call makes one round trip,
// so that every change made before it has arrived.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/desktop/switch_entries.h"
#include "platform/linux/wayland/compositor.h"
#include "platform/shell.h"

struct zwlr_foreign_toplevel_handle_v1;
struct org_kde_plasma_window;
struct org_kde_plasma_stacking_order;

namespace host {

struct DesktopSession;

struct Toplevel {
  DesktopSession* desktop = nullptr;
  HSWITCH handle = 0;  // ours: counted up in the process, never reused
  zwlr_foreign_toplevel_handle_v1* wlr = nullptr;
  org_kde_plasma_window* plasma = nullptr;
  std::string plasmaKey;  // KDE's name for it (number or uuid), that its stacking order uses
  std::string title, appId;  // UTF-8
  uint32_t pid = 0;          // 0 when unknown
  bool pidAsked = false;     // sway's IPC, or X for KWin's, was asked what the list lacks
  bool ready = false;        // its first state is complete
  bool gone = false;
  bool minimized = false, active = false, skipTaskbar = false, skipSwitcher = false;
};

struct DesktopSession {
  Compositor compositor;
  // In the order first seen; a window is removed when it closes.
  std::vector<std::unique_ptr<Toplevel>> toplevels;
  bool hasStackingOrder = false;
  std::vector<std::string> stackingOrder;  // KDE's names of the windows, bottom first
  org_kde_plasma_stacking_order* stackingQuery = nullptr;  // asked, not answered yet
  // The entries of the ready windows, in list order; rebuilt when anything
  // changed.
  bool entriesStale = true;
  SwitchEntries entries;
  // How many windows have been shown (their first state complete) since
  // the session opened: a window came when it grew.
  uint64_t windowsShown = 0;
  // This process's own entry once found, and the terminal title that
  // found it; where none was found, how many windows had been shown then.
  HSWITCH ownWindow = 0;
  std::optional<uint64_t> ownWindowMissed;
};

// The session for the call under way, brought up to date by one round
// trip unless `refresh` is false; nullptr without a compositor that
// answers. A broken or silent connection is dropped and opened again at a
// later call, after a pause.
DesktopSession* CurrentDesktop(Clock::time_point deadline, bool refresh = true);

// Whether the session offers a window list at all.
inline bool HasWindowList(const DesktopSession& desktop) {
  return desktop.compositor.wlr != nullptr || desktop.compositor.plasma != nullptr;
}

}  // namespace host
