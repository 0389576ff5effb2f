#include "platform/linux/wayland/desktop_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "plasma-window-management-client-protocol.h"
#include "platform/linux/wayland/toplevel_list.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace host {

namespace {

// The highest versions spoken. KDE's 11 names windows by number and sends
// the stacking order as an array of them; 12 to 16 send it as one string of
// window uuids as well, which outgrows one Wayland message above about a
// hundred windows and makes the compositor cut the client off; from 17 the
// order comes as an object of its own. KWin 6 serves a window asked for by
// number no more (it is unmapped at once), so there windows are asked for
// by uuid: at 17 where this build's protocol knows it, else at 16.
constexpr uint32_t kWlrVersion = 3;

uint32_t PlasmaVersion(uint32_t offered) {
  if (offered < 17) return std::min(offered, 11u);
  return std::min<uint32_t>(17, org_kde_plasma_window_management_interface.version);
}

DesktopSession* session = nullptr;
pid_t sessionOwner = 0;  // the process that opened it
Clock::time_point retryAfter{};

// In a child that the program forked, the session is its parent's, over a
// socket the two share: left alone (one request of ours would be read in
// the middle of the parent's), and the child's copy of the socket closed.
void LeaveParentsSession() {
  if (!session || sessionOwner == getpid()) return;
  close(wl_display_get_fd(session->compositor.display));
  session = nullptr;
}

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto& compositor = static_cast<DesktopSession*>(data)->compositor;
  auto bind = [&](const wl_interface* type, uint32_t highest) {
    return wl_registry_bind(registry, name, type, std::min(version, highest));
  };
  if (!std::strncmp(interface, "org_kde_kwin_", 13)) compositor.kwin = true;
  if (!std::strcmp(interface, wl_seat_interface.name) && !compositor.seat) {
    compositor.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
  } else if (!std::strcmp(interface, wl_shm_interface.name) && !compositor.shm) {
    compositor.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (!std::strcmp(interface, wl_compositor_interface.name) && !compositor.surfaces) {
    compositor.surfaces = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (!std::strcmp(interface, "xdg_wm_base")) {
    compositor.xdgShellName = name;
    compositor.xdgShellVersion = version;
  } else if (!std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) && !compositor.wlr) {
    compositor.wlr = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        bind(&zwlr_foreign_toplevel_manager_v1_interface, kWlrVersion));
  } else if (!std::strcmp(interface, org_kde_plasma_window_management_interface.name) && !compositor.plasma) {
    compositor.plasmaVersion = PlasmaVersion(version);
    compositor.plasma = static_cast<org_kde_plasma_window_management*>(
        bind(&org_kde_plasma_window_management_interface, compositor.plasmaVersion));
  }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistry{Global, GlobalRemove};

void Close(DesktopSession* desktop) {
  if (!desktop) return;
  ForgetToplevels(*desktop);
  Compositor& compositor = desktop->compositor;
  if (compositor.unanswered) wl_callback_destroy(compositor.unanswered);
  if (compositor.wlr) zwlr_foreign_toplevel_manager_v1_destroy(compositor.wlr);
  if (compositor.plasma) org_kde_plasma_window_management_destroy(compositor.plasma);
  if (compositor.seat) wl_seat_destroy(compositor.seat);
  if (compositor.shm) wl_shm_destroy(compositor.shm);
  if (compositor.surfaces) wl_compositor_destroy(compositor.surfaces);
  if (compositor.registry) wl_registry_destroy(compositor.registry);
  if (compositor.display) wl_display_disconnect(compositor.display);
  delete desktop;
}

// The windows wlroots named at bind, in the order they opened, their
// handles (just counted) too.
void InOpeningOrder(std::vector<std::unique_ptr<Toplevel>>& toplevels) {
  std::reverse(toplevels.begin(), toplevels.end());
  std::vector<HSWITCH> handles;
  for (const auto& toplevel : toplevels) handles.push_back(toplevel->handle);
  std::sort(handles.begin(), handles.end());
  for (std::size_t k = 0; k < toplevels.size(); ++k) toplevels[k]->handle = handles[k];
}

// Connects and learns the globals, then the windows the list protocol
// names at once: two round trips. wlroots names the windows open at bind
// newest first and later ones as they open; the first are turned round, so
// that a program that came later lists them as one that saw them open.
DesktopSession* Open(Clock::time_point deadline) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  auto* desktop = new DesktopSession;
  desktop->compositor.display = display;
  desktop->compositor.registry = wl_display_get_registry(display);
  wl_registry_add_listener(desktop->compositor.registry, &kRegistry, desktop);
  if (!RoundTrip(desktop->compositor, deadline)) {
    Close(desktop);
    return nullptr;
  }
  ListenForToplevels(*desktop);
  if (!RoundTrip(desktop->compositor, deadline)) {
    Close(desktop);
    return nullptr;
  }
  if (desktop->compositor.wlr) InOpeningOrder(desktop->toplevels);
  return desktop;
}

}  // namespace

DesktopSession* CurrentDesktop(Clock::time_point deadline, bool refresh) {
  LeaveParentsSession();
  if (session && session->compositor.failed) {
    Close(session);
    session = nullptr;
    retryAfter = Clock::now() + kQuietPause;
  }
  if (!session) {
    if (Clock::now() < retryAfter) return nullptr;
    session = Open(deadline);
    sessionOwner = getpid();
    if (!session) {
      retryAfter = Clock::now() + kQuietPause;
      return nullptr;
    }
    return session;  // as up to date as a round trip makes it
  }
  if (refresh && !RoundTrip(session->compositor, deadline)) return nullptr;
  return session;
}

}  // namespace host
