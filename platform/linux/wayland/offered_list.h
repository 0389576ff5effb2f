// The Wayland plugin's second export: what the compositor named by
// WAYLAND_DISPLAY offers, asked once, so that the library can choose
// between this plugin and the X11 one.
#pragma once

namespace host {

enum class WaylandList : int {
  kNoCompositor = 0,  // none answers at WAYLAND_DISPLAY
  kNone = 1,          // it answers but offers clients no window list
  kOffered = 2,       // wlroots' foreign toplevel list or KDE's window management
};

}  // namespace host

extern "C" host::WaylandList tlWaylandWindowList();
