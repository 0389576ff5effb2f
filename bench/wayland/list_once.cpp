// The floor of a whole run: a bare Wayland client that connects, takes in
// the compositor's window list once (wlroots' foreign toplevel manager, or
// KDE's window management) and prints how many windows it holds. With a count N, the floor of a call as
// well: it then makes N round trips, as libwayland makes them, and prints
// the microseconds each took on average.
//
//   list_once [N]
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plasma-window-management-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

zwlr_foreign_toplevel_manager_v1* manager = nullptr;
org_kde_plasma_window_management* plasma = nullptr;
int windows = 0;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (!std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name))
    manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
  else if (!std::strcmp(interface, org_kde_plasma_window_management_interface.name))
    plasma = static_cast<org_kde_plasma_window_management*>(
        wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, 11));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistry{Global, GlobalRemove};

void Toplevel(void*, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1*) { ++windows; }
void Finished(void*, zwlr_foreign_toplevel_manager_v1*) {}
constexpr zwlr_foreign_toplevel_manager_v1_listener kManager{Toplevel, Finished};

// KDE's list names each window by number; the bare client asks no more.
void PlasmaShowDesktop(void*, org_kde_plasma_window_management*, uint32_t) {}
void PlasmaWindow(void*, org_kde_plasma_window_management*, uint32_t) { ++windows; }
void PlasmaStackingOrder(void*, org_kde_plasma_window_management*, wl_array*) {}
void PlasmaStackingUuids(void*, org_kde_plasma_window_management*, const char*) {}
void PlasmaWindowWithUuid(void*, org_kde_plasma_window_management*, uint32_t, const char*) {}
// Set entry by entry: a newer release's protocol has events past version
// 11, which are never sent here.
const org_kde_plasma_window_management_listener kPlasma = [] {
  org_kde_plasma_window_management_listener listener{};
  listener.show_desktop_changed = PlasmaShowDesktop;
  listener.window = PlasmaWindow;
  listener.stacking_order_changed = PlasmaStackingOrder;
  listener.stacking_order_uuid_changed = PlasmaStackingUuids;
  listener.window_with_uuid = PlasmaWindowWithUuid;
  return listener;
}();

}  // namespace

int main(int argc, char** argv) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 2;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (manager) zwlr_foreign_toplevel_manager_v1_add_listener(manager, &kManager, nullptr);
  else if (plasma) org_kde_plasma_window_management_add_listener(plasma, &kPlasma, nullptr);
  else return 3;
  wl_display_roundtrip(display);
  std::printf("%d\n", windows);
  if (argc > 1) {
    const int trips = std::atoi(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < trips; ++k) wl_display_roundtrip(display);
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    std::printf("%.1f\n", trips > 0 ? spent.count() / trips : 0.0);
  }
  wl_display_disconnect(display);
  return 0;
}
