#include "platform/linux/x11/call_watchdog.h"

#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/linux/x11/display_connection.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Past the call's own end: the waits of ours that the call makes end first.
constexpr auto kGrace = std::chrono::milliseconds(500);

// A signal of the real-time range, which the interpreter does not use.
int WatchdogSignal() { return SIGRTMAX - 2; }

std::atomic<int> watchedFd{-1};
timer_t timer;
pid_t timerOwner = 0;  // a forked child has no timer of its parent's

void OnCallOverrun(int) {
  const int fd = watchedFd.load();
  if (fd >= 0) shutdown(fd, SHUT_RDWR);  // async-signal-safe
}

bool MakeTimer() {
  if (timerOwner == getpid()) return true;
  struct sigaction action {};
  action.sa_handler = OnCallOverrun;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(WatchdogSignal(), &action, nullptr) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = WatchdogSignal();
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
  timerOwner = getpid();
  return true;
}

void SetTimer(Clock::duration after) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(after).count();
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  timer_settime(timer, 0, &when, nullptr);
}

}  // namespace

DesktopCall::DesktopCall() { StartCall(); }

DesktopCall::~DesktopCall() {
  if (watchedFd.exchange(-1) >= 0) SetTimer(Clock::duration::zero());  // zero disarms
}

void WatchCall(xcb_connection_t* connection) {
  if (!MakeTimer()) return;
  watchedFd.store(xcb_get_file_descriptor(connection));
  const Clock::duration left = CallEnd() + kGrace - Clock::now();
  SetTimer(std::max<Clock::duration>(left, std::chrono::milliseconds(1)));
}

}  // namespace host
