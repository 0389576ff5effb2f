// What the process knows of GNOME Shell's windows between calls: the
// extension's last list, kept until the extension tells of a change (its
// Changed signal, read from the socket without waiting) or its name
// changes hands, so that a call makes no round trip unless a window
// changed.
//
// A switch handle is the extension's handle for the window, which no other
// window takes while the shell runs. After the shell is restarted under a
// running program, the new shell's handles are moved past every handle the
// program has seen, so that none names two windows.
#pragma once

#include <vector>

#include "platform/linux/desktop/switch_entries.h"
#include "platform/linux/gnome/shell_bus.h"

namespace host {

// The part of a call's bound that its waits on the shell may use.
constexpr std::chrono::milliseconds kCallBound{2500};

struct ShellSession {
  ShellBus* bus = nullptr;
  uint32_t changes = 0;  // the extension's count for `windows`; 0 before the first list
  std::vector<ShellWindow> windows;  // in the shell's order, with our handles
  SwitchEntries entries;             // the same, as the switch list's entries
};

// The session for the call under way, brought up to date by one round trip
// unless `refresh` is false; nullptr when the extension does not answer. A
// call that failed leaves the shell alone for a while.
ShellSession* CurrentShell(Clock::time_point deadline, bool refresh = true);

// Brings the list up to date: asks the extension again (one round trip)
// where it told of a change; false when it did not answer.
bool Refresh(ShellSession& session, Clock::time_point deadline);

// The extension's handle for our `handle`.
uint32_t ExtensionHandle(HSWITCH handle);

}  // namespace host
