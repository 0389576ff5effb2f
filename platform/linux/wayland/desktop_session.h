// What the process knows of the compositor's windows between calls, kept
// up to date by the window list protocol's events: wlroots' foreign
// toplevel manager or KDE's window management. A call makes one round trip,
// so that every change made before it has arrived.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/desktop/switch_entries.h"
#include "platform/linux/wayland/compositor.h"
#include "platform/shell.h"

struct zwlr_foreign_toplevel_handle_v1;
struct org_kde_plasma_window;

namespace host {

struct DesktopSession;

struct Toplevel {
  DesktopSession* desktop = nullptr;
  HSWITCH handle = 0;  // ours: counted up in the process, never reused
  zwlr_foreign_toplevel_handle_v1* wlr = nullptr;
  org_kde_plasma_window* plasma = nullptr;
  uint32_t plasmaId = 0;  // KDE's own number, that its stacking order names
  std::string title, appId;  // UTF-8
  uint32_t pid = 0;          // 0 when unknown
  bool pidAsked = false;     // the compositor's IPC was asked for it
  bool ready = false;        // its first state is complete
  bool gone = false;
  bool minimized = false, active = false, skipTaskbar = false, skipSwitcher = false;
};

struct DesktopSession {
  Compositor compositor;
  // In the order first seen; a window is removed when it closes.
  std::vector<std::unique_ptr<Toplevel>> toplevels;
  bool hasStackingOrder = false;
  std::vector<uint32_t> stackingOrder;  // KDE's numbers, bottom first
  // The entries of the ready windows, in list order; rebuilt when anything
  // changed.
  bool entriesStale = true;
  SwitchEntries entries;
  // This process's own entry once found, and the terminal title that
  // found it.
  HSWITCH ownWindow = 0;
};

// The next handle; shared by every session of the process, so that a
// window seen again after a reconnection never takes an old number.
HSWITCH NewHandle();

// The session for the call under way, brought up to date by one round
// trip unless `refresh` is false; nullptr without a compositor that
// answers. A broken or silent connection is dropped and opened again at a
// later call, after a pause.
DesktopSession* CurrentDesktop(Clock::time_point deadline, bool refresh = true);

// Whether the session offers a window list at all.
inline bool HasWindowList(const DesktopSession& desktop) {
  return desktop.compositor.wlr != nullptr || desktop.compositor.plasma != nullptr;
}

// The entries, rebuilt where stale.
const SwitchEntries& Entries(DesktopSession& desktop);
// The window of `handle`, or nullptr when it is not listed.
Toplevel* FindToplevel(DesktopSession& desktop, HSWITCH handle);

// Takes in the toplevels the protocol names (toplevel_list.cpp).
void ListenForToplevels(DesktopSession& desktop);
void ForgetToplevels(DesktopSession& desktop);

}  // namespace host
