// Built into the Wayland desktop plugin: hands the library its services,
// and tells whether the compositor offers a window list at all.
#include "platform/linux/wayland/desktop_session.h"
#include "platform/linux/desktop_plugin.h"

extern "C" __attribute__((visibility("default"))) const host::DesktopServices* tlDesktopServices(
    uint32_t interfaceVersion) {
  return host::PluginServices(interfaceVersion);
}

extern "C" __attribute__((visibility("default"))) host::WaylandOffer tlWaylandWindowList() {
  host::DesktopSession* desktop = host::CurrentDesktop(host::Clock::now() + host::kCallBound);
  if (!desktop) return host::WaylandOffer::kNoCompositor;
  if (host::HasWindowList(*desktop)) return host::WaylandOffer::kWindowList;
  // KWin offers its window management only to programs whose desktop file
  // asks for it, and hides it from the others.
  return desktop->compositor.kwin ? host::WaylandOffer::kKwinRefuses : host::WaylandOffer::kNone;
}
