// The process's one connection to the Wayland compositor, and waiting on
// it with a deadline: libwayland's own round trip blocks for as long as the
// compositor keeps silent, so every wait here polls the socket against the
// call's deadline instead.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <functional>

struct zwlr_foreign_toplevel_manager_v1;
struct org_kde_plasma_window_management;

namespace host {

using Clock = std::chrono::steady_clock;

// The part of a call's bound that its waits on the compositor may use.
constexpr std::chrono::milliseconds kCallBound{2500};

struct Compositor {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;  // the first seat: activation names one
  wl_shm* shm = nullptr;
  wl_compositor* surfaces = nullptr;
  uint32_t xdgShellName = 0, xdgShellVersion = 0;  // bound by the message box only
  zwlr_foreign_toplevel_manager_v1* wlr = nullptr;
  org_kde_plasma_window_management* plasma = nullptr;
  uint32_t plasmaVersion = 0;
  bool failed = false;  // the connection broke or the compositor fell silent
};

// Waits, dispatching events, until `done` answers true or `deadline`
// passes; false on the deadline, or on a broken connection (then marked
// failed).
bool DispatchUntil(Compositor& compositor, Clock::time_point deadline, const std::function<bool()>& done);
// Without a deadline, for a wait that is the user's to end: until `done`,
// a broken connection, or a halting signal (Ctrl-C, a stop, a hang-up)
// whose handler has run; false but for `done`.
bool DispatchUntilHalted(Compositor& compositor, const std::function<bool()>& done);

// Makes sure the compositor has handled every request sent so far and that
// every event it sent meanwhile has been dispatched; a compositor that does
// not answer by the deadline is marked failed.
bool RoundTrip(Compositor& compositor, Clock::time_point deadline);

}  // namespace host
