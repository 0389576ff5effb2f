// The desktop services (switch list and message box) live in a plugin of
// their own, libtlfunc-x11.so or libtlfunc-wayland.so, loaded at the first
// call that needs them: a program that never asks for the desktop never
// pays for loading xcb or libwayland.
#pragma once

#include "platform/shell.h"
#include "platform/window.h"

namespace host {

// Raised with every change to DesktopServices: the library refuses a plugin
// of another build instead of calling it through a table they do not share.
constexpr uint32_t kDesktopInterfaceVersion = 2;

struct DesktopServices {
  uint32_t interfaceVersion;  // first, whatever else changes
  decltype(&::WinQuerySwitchList) querySwitchList;
  decltype(&::WinQuerySwitchHandle) querySwitchHandle;
  decltype(&::WinQuerySwitchEntry) querySwitchEntry;
  decltype(&::WinChangeSwitchEntry) changeSwitchEntry;
  decltype(&::WinSwitchToProgram) switchToProgram;
  decltype(&::WinInitialize) initialize;
  decltype(&::WinCreateMsgQueue) createMsgQueue;
  decltype(&::WinMessageBox) messageBox;
};

}  // namespace host

// The plugin's one export: its table when it was built for
// `interfaceVersion`, else nullptr.
extern "C" const host::DesktopServices* tlDesktopServices(uint32_t interfaceVersion);

namespace host {

// The table of the plugin that includes this: its own services, when the
// library was built for `interfaceVersion`, else nullptr.
inline const DesktopServices* PluginServices(uint32_t interfaceVersion) {
  static constexpr DesktopServices services{
      kDesktopInterfaceVersion,
      WinQuerySwitchList, WinQuerySwitchHandle, WinQuerySwitchEntry, WinChangeSwitchEntry,
      WinSwitchToProgram, WinInitialize,        WinCreateMsgQueue,   WinMessageBox};
  return interfaceVersion == kDesktopInterfaceVersion ? &services : nullptr;
}

// What the compositor at WAYLAND_DISPLAY offers, as the Wayland plugin finds
// it.
enum class WaylandOffer : int {
  kNoCompositor = 0,  // none answers
  kNone = 1,          // it answers but offers clients no window list
  kWindowList = 2,    // wlroots' foreign toplevel list or KDE's window management
  kKwinRefuses = 3,   // KWin, which keeps its window list from this program
};

}  // namespace host

// The Wayland plugin's second export, asked once before its table is used.
extern "C" host::WaylandOffer tlWaylandWindowList();
