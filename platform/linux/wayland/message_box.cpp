/*
 * Opens a connection of its own, shows the text as a window drawn once into shared memory, and
 * blocks the caller until the window is closed. The registry is read first and the picture is made
 * before the surface exists, because the first configure event attaches it. Callbacks share one
 * Box on the caller's stack: they only set flags or input state there, and the waits test those
 * flags between events. An Enter press and the compositor's close request both end in the same
 * closed flag.
 */
#include "platform/linux/wayland/message_box.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/codepage/cp866.h"
#include "platform/linux/wayland/compositor.h"
#include "xdg-shell-client-protocol.h"

namespace host {

namespace {

#include "platform/linux/wayland/box_font.inc"

constexpr int kMargin = 16;
// The top byte is alpha, so both colours are fully opaque in the ARGB8888 buffer.
constexpr uint32_t kBackground = 0xFFE0E0E0, kInk = 0xFF000000;
constexpr char kHint[] = "Press Enter to close.";

// The callbacks get its address as their data, so it must outlive the last dispatch. A null
// pointer means not offered, not made yet or failed.
struct Box {
  Compositor compositor;
  xdg_wm_base* shell = nullptr;
  wl_keyboard* keyboard = nullptr;
  xkb_context* keys = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keyState = nullptr;
  wl_surface* surface = nullptr;
  wl_buffer* buffer = nullptr;
  bool configured = false, closed = false;
};

// Takes the first global of each kind and ignores later ones. The seat is bound at no more than
// the compositor offers, since asking for more is a protocol error: an offer of 9 gives 4, an
// offer of 3 gives 3.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto& box = *static_cast<Box*>(data);
  if (!std::strcmp(interface, wl_compositor_interface.name) && !box.compositor.surfaces)
    box.compositor.surfaces = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
  else if (!std::strcmp(interface, wl_shm_interface.name) && !box.compositor.shm)
    box.compositor.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (!std::strcmp(interface, xdg_wm_base_interface.name) && !box.shell)
    box.shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  else if (!std::strcmp(interface, wl_seat_interface.name) && !box.compositor.seat)
    box.compositor.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 4u)));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistry{Global, GlobalRemove};

// A compositor may treat a client that leaves a ping unanswered as hung, so this has to keep being
// dispatched while the box is open.
void Ping(void*, xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }
constexpr xdg_wm_base_listener kShell{Ping};

// The protocol forbids attaching a buffer before the first configure is acknowledged, so the
// picture goes on here. Later configures attach the same buffer again, as the size never changes.
void Configure(void* data, xdg_surface* surface, uint32_t serial) {
  auto& box = *static_cast<Box*>(data);
  xdg_surface_ack_configure(surface, serial);
  wl_surface_attach(box.surface, box.buffer, 0, 0);
  wl_surface_commit(box.surface);
  box.configured = true;
}
constexpr xdg_surface_listener kSurface{Configure};

void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Box*>(data)->closed = true; }
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
// The last two events belong to later versions of the shell than the 1 bound here; their slots are
// filled all the same.
constexpr xdg_toplevel_listener kToplevel{ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

// Enter, pressed in the box, closes it. Which key that is the keyboard's
// keymap says (a virtual keyboard brings its own).
void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  auto& box = *static_cast<Box*>(data);
  // Another keymap format takes the same way out as a failed mapping, so the descriptor, which is
  // ours once received, is closed in either case. A mapping outlives the close.
  void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  close(fd);
  if (text == MAP_FAILED) return;
  if (!box.keys) box.keys = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap = box.keys ? xkb_keymap_new_from_string(box.keys, static_cast<const char*>(text),
                                                              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                : nullptr;
  munmap(text, size);
  // A keymap that doesn't compile leaves the previous one in use. Without one, key presses are
  // ignored.
  if (!keymap) return;
  if (box.keyState) xkb_state_unref(box.keyState);
  if (box.keymap) xkb_keymap_unref(box.keymap);
  box.keymap = keymap;
  box.keyState = xkb_state_new(keymap);
}
// Keys already held when the box gains focus are not looked at, so an Enter still down from before
// doesn't close it.
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  auto& box = *static_cast<Box*>(data);
  // With Enter at kernel code 28, the lookup below asks for 36.
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !box.keyState) return;
  // xkb numbers keys 8 above the kernel's codes, which Wayland sends.
  xkb_keysym_t symbol = xkb_state_key_get_one_sym(box.keyState, key + 8);
  if (symbol == XKB_KEY_Return || symbol == XKB_KEY_KP_Enter) box.closed = true;
}
void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
constexpr wl_keyboard_listener kKeyboard{Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};

void Capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
  auto& box = *static_cast<Box*>(data);
  // Capabilities can be announced again; the test keeps it to one keyboard.
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !box.keyboard) {
    box.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(box.keyboard, &kKeyboard, &box);
  }
}
void SeatName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener kSeat{Capabilities, SeatName};

// The report's lines, and the hint under them; ASCII as drawn, the rest of
// code page 866 as '?'.
std::vector<std::string> Lines(std::string_view text) {
  // Starts with one empty line, so "a\nb" gives "a", "b", an empty line and the hint, and an empty
  // text still gives three lines.
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  lines.emplace_back();
  lines.emplace_back(kHint);
  return lines;
}

// Needs lines holding only 0x20 to 0x7E, as Lines makes them, and a picture sized from those same
// lines: neither the glyph index nor the pixel position is checked. 'A' (0x41) is glyph 33, and
// the highest bit of a glyph row is its leftmost dot.
void Draw(uint32_t* pixels, int width, int height, const std::vector<std::string>& lines) {
  std::fill(pixels, pixels + width * height, kBackground);
  for (std::size_t row = 0; row < lines.size(); ++row)
    for (std::size_t column = 0; column < lines[row].size(); ++column) {
      const uint8_t* glyph = kGlyphs[static_cast<uint8_t>(lines[row][column]) - 0x20];
      int left = kMargin + static_cast<int>(column) * kGlyphWidth;
      int top = kMargin + static_cast<int>(row) * kGlyphHeight;
      for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x)
          if (glyph[y] & (0x80 >> x)) pixels[(top + y) * width + left + x] = kInk;
    }
}

// The picture in shared memory; nullptr when none can be made.
wl_buffer* Picture(wl_shm* shm, const std::vector<std::string>& lines, int& width, int& height) {
  // The hint is 21 characters long, so the picture is never narrower than 21 columns plus the
  // margins.
  std::size_t columns = 0;
  for (const std::string& line : lines) columns = std::max(columns, line.size());
  width = 2 * kMargin + static_cast<int>(columns) * kGlyphWidth;
  height = 2 * kMargin + static_cast<int>(lines.size()) * kGlyphHeight;
  const int stride = width * 4, size = stride * height;
  int fd = memfd_create("tlfunc-box", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  // The new file is empty; it must be grown before drawing, or touching the mapping would raise a
  // bus error.
  void* pixels = ftruncate(fd, size) == 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (pixels == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  Draw(static_cast<uint32_t*>(pixels), width, height, lines);
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
  // The buffer keeps the pool's memory alive, and libwayland has duplicated the descriptor for
  // sending, so both can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

}  // namespace

bool ShowMessageBox(std::string_view text, std::string_view caption) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // Given no name, libwayland would try a default socket when the variable is unset.
  if (!name || !*name) return false;
  Box box;
  box.compositor.display = wl_display_connect(nullptr);
  if (!box.compositor.display) return false;
  wl_display* display = box.compositor.display;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, &box);
  bool shown = false;
  if (RoundTrip(box.compositor, Clock::now() + kCallBound) && box.compositor.surfaces && box.compositor.shm &&
      box.shell) {
    // Listeners are added before the next dispatch, because libwayland drops events for an object
    // that has none. Without a seat the box still shows, but Enter can't close it.
    xdg_wm_base_add_listener(box.shell, &kShell, &box);
    if (box.compositor.seat) wl_seat_add_listener(box.compositor.seat, &kSeat, &box);
    int width = 0, height = 0;
    box.buffer = Picture(box.compositor.shm, Lines(text), width, height);
    if (box.buffer) {
      box.surface = wl_compositor_create_surface(box.compositor.surfaces);
      xdg_surface* surface = xdg_wm_base_get_xdg_surface(box.shell, box.surface);
      xdg_surface_add_listener(surface, &kSurface, &box);
      xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
      xdg_toplevel_add_listener(toplevel, &kToplevel, &box);
      xdg_toplevel_set_title(toplevel, Cp866ToUtf8(caption).c_str());
      xdg_toplevel_set_app_id(toplevel, "tlfunc");
      // A fixed size: the picture is all there is to show.
      xdg_toplevel_set_min_size(toplevel, width, height);
      xdg_toplevel_set_max_size(toplevel, width, height);
      // This commit carries no buffer: it asks for the first configure, which then brings the
      // picture. The wait below has a fresh bound, so a false answer can take about 5 s, twice
      // 2500 ms.
      wl_surface_commit(box.surface);
      // Shown once the compositor places it, which it does at once or not
      // at all; then until the user closes it, without a bound, as any
      // modal box; a compositor that goes away, or Ctrl-C, a stop or a
      // hang-up, ends the wait.
      shown = DispatchUntil(box.compositor, Clock::now() + kCallBound, [&] { return box.configured || box.closed; }) &&
              box.configured;
      // The result is ignored: once the box was placed the answer stays true, however the wait
      // ends.
      if (shown) DispatchUntilHalted(box.compositor, [&] { return box.closed; });
    }
  }
  wl_display_disconnect(display);
  if (box.keyState) xkb_state_unref(box.keyState);
  if (box.keymap) xkb_keymap_unref(box.keymap);
  if (box.keys) xkb_context_unref(box.keys);
  return shown;
}

}  // namespace host
