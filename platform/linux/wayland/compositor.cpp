#include "platform/linux/wayland/compositor.h"

#include <poll.h>

#include <cerrno>

#include "platform/linux/process/halting_wait.h"

namespace host {

namespace {

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Sends what is queued, waiting for room in the socket until the deadline.
bool Flush(wl_display* display, Clock::time_point deadline) {
  while (wl_display_flush(display) < 0) {
    if (errno != EAGAIN) return false;
    pollfd out{wl_display_get_fd(display), POLLOUT, 0};
    if (poll(&out, 1, MillisecondsLeft(deadline)) <= 0) return false;
  }
  return true;
}

// Until the deadline, or with none (nullptr) until a halting signal.
bool Dispatch(Compositor& compositor, const Clock::time_point* deadline, const std::function<bool()>& done) {
  wl_display* display = compositor.display;
  while (!compositor.failed) {
    if (wl_display_dispatch_pending(display) < 0) break;
    if (done()) return true;
    // Events read by another wait are dispatched first; then the socket is
    // read only once it has something to read.
    if (wl_display_prepare_read(display) != 0) continue;
    if (!Flush(display, deadline ? *deadline : Clock::now() + kCallBound)) {
      wl_display_cancel_read(display);
      break;
    }
    int ready = 0;
    if (deadline) {
      pollfd in{wl_display_get_fd(display), POLLIN, 0};
      ready = poll(&in, 1, MillisecondsLeft(*deadline));
    } else {
      ready = WaitUnlessHalted(wl_display_get_fd(display), nullptr) == WaitEnd::Ready;
    }
    if (ready == 0) {
      wl_display_cancel_read(display);
      return false;  // the deadline or a halt: the caller decides what silence means
    }
    if (ready < 0) {
      wl_display_cancel_read(display);
      if (errno == EINTR) continue;
      break;
    }
    if (wl_display_read_events(display) < 0) break;
  }
  compositor.failed = true;
  return false;
}

}  // namespace

bool DispatchUntil(Compositor& compositor, Clock::time_point deadline, const std::function<bool()>& done) {
  return Dispatch(compositor, &deadline, done);
}

bool DispatchUntilHalted(Compositor& compositor, const std::function<bool()>& done) {
  return Dispatch(compositor, nullptr, done);
}

bool RoundTrip(Compositor& compositor, Clock::time_point deadline) {
  if (compositor.failed) return false;
  static constexpr wl_callback_listener kListener{[](void* data, wl_callback* callback, uint32_t) {
    static_cast<Compositor*>(data)->unanswered = nullptr;
    wl_callback_destroy(callback);
  }};
  const bool waits = !compositor.unanswered || Clock::now() >= compositor.quietUntil;
  if (!compositor.unanswered) {
    compositor.unanswered = wl_display_sync(compositor.display);
    wl_callback_add_listener(compositor.unanswered, &kListener, &compositor);
  }
  if (DispatchUntil(compositor, waits ? deadline : Clock::now(), [&] { return !compositor.unanswered; })) return true;
  if (waits) compositor.quietUntil = Clock::now() + kQuietPause;
  return false;
}

}  // namespace host
