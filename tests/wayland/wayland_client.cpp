// A plain Wayland client for the tests: opens one xdg-shell window per
// title (each title `--count` times), each drawn once in shared memory,
// prints "ready" when the compositor has shown them all, then "active T" or
// "inactive T" as the compositor activates window T or takes that away,
// and lives until its standard input closes. A line "minimize" on standard
// input asks the compositor to minimise every window.
//
// With --run, a shell runs COMMAND as the client's child once the windows
// are shown.
//
//   wayland_client [--count N] [--app-id ID] [--run COMMAND] TITLE...
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
xdg_wm_base* shell = nullptr;
bool told = false;  // "ready" is out: changes of activation are told

struct Window {
  std::string title;
  bool active = false;
  wl_surface* surface = nullptr;
  xdg_surface* xdg = nullptr;
  xdg_toplevel* toplevel = nullptr;
  bool shown = false;
};

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (!std::strcmp(interface, wl_compositor_interface.name))
    compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (!std::strcmp(interface, wl_shm_interface.name))
    shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (!std::strcmp(interface, xdg_wm_base_interface.name))
    shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistry{Global, GlobalRemove};

void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
constexpr xdg_wm_base_listener kShell{Ping};

wl_buffer* Buffer() {
  static wl_buffer* buffer = nullptr;
  if (buffer) return buffer;
  const int stride = kWidth * 4, size = stride * kHeight;
  int fd = memfd_create("tl-test-client", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) std::exit(3);
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) std::exit(3);
  std::memset(pixels, 0x80, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  buffer = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

void Configure(void* data, xdg_surface* xdg, uint32_t serial) {
  auto* window = static_cast<Window*>(data);
  xdg_surface_ack_configure(xdg, serial);
  if (window->shown) return;
  wl_surface_attach(window->surface, Buffer(), 0, 0);
  wl_surface_commit(window->surface);
  window->shown = true;
}
constexpr xdg_surface_listener kSurface{Configure};

// Tells each change of the window's activation, as the compositor sees it.
void ToplevelConfigure(void* data, xdg_toplevel*, int32_t, int32_t, wl_array* states) {
  auto* window = static_cast<Window*>(data);
  bool active = false;
  const auto* state = static_cast<const uint32_t*>(states->data);
  for (std::size_t k = 0; k < states->size / sizeof(uint32_t); ++k) active |= state[k] == XDG_TOPLEVEL_STATE_ACTIVATED;
  if (active == window->active) return;
  window->active = active;
  if (!told) return;
  std::printf("%s %s\n", active ? "active" : "inactive", window->title.c_str());
  std::fflush(stdout);
}
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
constexpr xdg_toplevel_listener kToplevel{ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

}  // namespace

int main(int argc, char** argv) {
  int count = 1;
  std::string appId = "tl-test-client";
  std::vector<std::string> titles;
  const char* command = nullptr;
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--count") && k + 1 < argc) count = std::atoi(argv[++k]);
    else if (!std::strcmp(argv[k], "--app-id") && k + 1 < argc) appId = argv[++k];
    else if (!std::strcmp(argv[k], "--run") && k + 1 < argc) command = argv[++k];
    else titles.emplace_back(argv[k]);
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 2;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (!compositor || !shm || !shell) return 2;
  xdg_wm_base_add_listener(shell, &kShell, nullptr);
  std::vector<Window> windows(titles.size() * static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < windows.size(); ++k) {
    Window& window = windows[k];
    window.title = titles[k / static_cast<std::size_t>(count)];
    window.surface = wl_compositor_create_surface(compositor);
    window.xdg = xdg_wm_base_get_xdg_surface(shell, window.surface);
    xdg_surface_add_listener(window.xdg, &kSurface, &window);
    window.toplevel = xdg_surface_get_toplevel(window.xdg);
    xdg_toplevel_add_listener(window.toplevel, &kToplevel, &window);
    xdg_toplevel_set_title(window.toplevel, window.title.c_str());
    xdg_toplevel_set_app_id(window.toplevel, appId.c_str());
    wl_surface_commit(window.surface);
  }
  auto allShown = [&] {
    for (const Window& window : windows)
      if (!window.shown) return false;
    return true;
  };
  while (!allShown())
    if (wl_display_dispatch(display) < 0) return 4;
  wl_display_roundtrip(display);
  std::printf("ready\n");
  for (const Window& window : windows)
    if (window.active) std::printf("active %s\n", window.title.c_str());
  std::fflush(stdout);
  told = true;
  if (command && fork() == 0) {
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  // Serves the compositor's pings until standard input closes.
  pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) {
      char bytes[64];
      ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got <= 0) break;
      if (std::string(bytes, static_cast<std::size_t>(got)).find("minimize") != std::string::npos)
        for (Window& window : windows) xdg_toplevel_set_minimized(window.toplevel);
    }
    if (fds[0].revents && wl_display_dispatch(display) < 0) break;
  }
  wl_display_disconnect(display);
  return 0;
}
