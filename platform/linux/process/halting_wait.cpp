#include "platform/linux/process/halting_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

constexpr int kHalting[] = {SIGINT, SIGTERM, SIGHUP};

bool Remaining(const timespec& deadline, timespec& left) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  left.tv_sec = deadline.tv_sec - now.tv_sec;
  left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
  if (left.tv_nsec < 0) {
    left.tv_sec -= 1;
    left.tv_nsec += 1000000000L;
  }
  return left.tv_sec >= 0;
}

// The masks of one wait, made from the thread's own. While the wait runs
// the thread holds every signal; the poll opens just the halting ones, so
// that a poll cut short by a handler was cut short by one of those. The
// others that the thread takes are watched through a signalfd, never read
// from it: when one is pending, opening them for a moment lets the kernel
// deliver it to its handler, untouched.
struct Masks {
  sigset_t own, all, pollOpen, othersOpen, others;

  Masks() {
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &own);
    pollOpen = all;
    othersOpen = own;
    sigfillset(&others);
    for (int s = 1; s < NSIG; ++s)
      if (sigismember(&own, s) == 1) sigdelset(&others, s);
    for (int s : kHalting) {
      if (sigismember(&own, s) == 0) sigdelset(&pollOpen, s);
      sigaddset(&othersOpen, s);
      sigdelset(&others, s);
    }
  }
  ~Masks() { pthread_sigmask(SIG_SETMASK, &own, nullptr); }
  Masks(const Masks&) = delete;
  Masks& operator=(const Masks&) = delete;
};

}  // namespace

WaitEnd WaitUnlessHalted(int fd, const timespec* deadline) {
  Masks masks;
  // Without a signalfd (no descriptor left) the other signals wait for the
  // end of the wait; the halting ones still end it.
  int others = signalfd(-1, &masks.others, SFD_NONBLOCK | SFD_CLOEXEC);
  pollfd watched[] = {{fd, POLLIN, 0}, {others, POLLIN, 0}};
  WaitEnd end = WaitEnd::TimedOut;
  for (;;) {
    timespec left{};
    if (deadline && !Remaining(*deadline, left)) break;
    int ready = ppoll(watched, 2, deadline ? &left : nullptr, &masks.pollOpen);
    if (ready < 0) {
      if (errno == EINTR) end = WaitEnd::Halted;
      break;
    }
    if (watched[1].revents) {
      pthread_sigmask(SIG_SETMASK, &masks.othersOpen, nullptr);
      pthread_sigmask(SIG_SETMASK, &masks.all, nullptr);
    }
    if (watched[0].revents) {
      end = WaitEnd::Ready;
      break;
    }
  }
  if (others >= 0) close(others);
  return end;
}

}  // namespace host
