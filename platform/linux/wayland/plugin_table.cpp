// Built into the Wayland desktop plugin: hands the library its services,
// and tells whether the compositor offers a window list at all.
#include "platform/linux/wayland/desktop_session.h"
#include "platform/linux/wayland/offered_list.h"
#include "platform/linux/x11/plugin_interface.h"

extern "C" __attribute__((visibility("default"))) const host::DesktopServices* tlDesktopServices(
    uint32_t interfaceVersion) {
  static constexpr host::DesktopServices services{
      host::kDesktopInterfaceVersion,
      WinQuerySwitchList, WinQuerySwitchHandle, WinQuerySwitchEntry, WinChangeSwitchEntry,
      WinSwitchToProgram, WinInitialize,        WinCreateMsgQueue,   WinMessageBox};
  return interfaceVersion == host::kDesktopInterfaceVersion ? &services : nullptr;
}

extern "C" __attribute__((visibility("default"))) host::WaylandList tlWaylandWindowList() {
  host::DesktopSession* desktop = host::CurrentDesktop(host::Clock::now() + host::kCallBound);
  if (!desktop) return host::WaylandList::kNoCompositor;
  return host::HasWindowList(*desktop) ? host::WaylandList::kOffered : host::WaylandList::kNone;
}
