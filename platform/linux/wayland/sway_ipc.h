// The process ids of windows that wlroots' list protocol leaves out, from
// sway's own IPC (the running sway's socket, else $SWAYSOCK): its tree
// names each window's title, app id and pid.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/wayland/desktop_session.h"

namespace host {

// Gives the ready windows not yet asked about the pid of the tree's window
// of the same app id and title, asking sway once for all of them; each
// window is asked about once. Nothing where no sway answers.
void AskPidsOfCompositor(DesktopSession& desktop, Clock::time_point deadline);

// The matching itself: gives `unasked` (windows of `desktop`) the pids of
// the windows of `tree`, sway's tree as JSON text; nothing where the text
// is not JSON.
void TakeTreePids(DesktopSession& desktop, const std::vector<Toplevel*>& unasked, const std::string& tree);

}  // namespace host
