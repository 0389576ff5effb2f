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
// After a failure, or a round trip the compositor left unanswered, it is
// left alone this long: calls meanwhile answer at once.
constexpr std::chrono::seconds kQuietPause{2};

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
  bool kwin = false;  // KWin's own globals are offered: it may keep others back
  bool failed = false;  // the connection broke: the compositor went away
  // A round trip the compositor has not answered yet: it is stalled
  // (stopped, or too busy), which is not gone; the connection is kept, and
  // with it the windows and their handles, until it answers.
  wl_callback* unanswered = nullptr;
  Clock::time_point quietUntil{};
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
// every event it sent meanwhile has been dispatched; false when it did not
// answer by the deadline. A stalled compositor is asked nothing new: each
// later round trip waits for the one it left unanswered, and within
// kQuietPause of the last wait answers false at once.
bool RoundTrip(Compositor& compositor, Clock::time_point deadline);

}  // namespace host
