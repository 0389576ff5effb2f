// What KWin's window list lacks for Xwayland windows, from X: KWin names
// no process for a program that sets no _NET_WM_PID, and no title for a
// name in COMPOUND_TEXT (xterm's, Xaw's and Motif's names outside
// Latin-1). Where DISPLAY reaches the X server, the X11 plugin beside this
// one reads both as it does on X.
#pragma once

#include <vector>

#include "platform/linux/wayland/desktop_session.h"
#include "platform/shell.h"

namespace host {

// Gives the ready KDE windows not yet asked about that lack a pid or a
// title those of the X window they are, asking X once for all of them;
// each window is asked about once. Nothing without DISPLAY.
void AskXwayland(DesktopSession& desktop);

// The matching itself: each of `unasked` (windows of `desktop`) takes what
// it lacks from the X window of `xWindows` (the X11 plugin's entries) that
// it is: the one of its pid and title, or without a pid the one of its
// title, or with no title the one of its pid; each X window serves one.
void TakeXwaylandFields(const std::vector<Toplevel*>& unasked, const std::vector<SWENTRY>& xWindows);

}  // namespace host
