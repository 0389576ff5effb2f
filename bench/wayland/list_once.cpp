// The floor of a whole run: a bare Wayland client that connects, takes in
// the compositor's window list once (wlroots' foreign toplevel manager) and
// prints how many windows it holds.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

zwlr_foreign_toplevel_manager_v1* manager = nullptr;
int windows = 0;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (!std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name))
    manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistry{Global, GlobalRemove};

void Toplevel(void*, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1*) { ++windows; }
void Finished(void*, zwlr_foreign_toplevel_manager_v1*) {}
constexpr zwlr_foreign_toplevel_manager_v1_listener kManager{Toplevel, Finished};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 2;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (!manager) return 3;
  zwlr_foreign_toplevel_manager_v1_add_listener(manager, &kManager, nullptr);
  wl_display_roundtrip(display);
  std::printf("%d\n", windows);
  wl_display_disconnect(display);
  return 0;
}
