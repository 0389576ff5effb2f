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

// One wait's hold on the thread's signals. While the wait runs the thread
// holds every signal; the poll opens just the halting ones, so that a poll
// cut short by a handler was cut short by one of those. The others that the
// thread takes are watched through a signalfd, never read from it: when one
// is pending, opening them for a moment lets the kernel deliver it to its
// handler, untouched. Without a signalfd (no descriptor left) they wait for
// the end of the wait; the halting ones still end it.
class HaltingSignalsOnly {
 public:
  HaltingSignalsOnly() {
    sigfillset(&all_);
    pthread_sigmask(SIG_SETMASK, &all_, &own_);
    pollOpen_ = all_;
    othersOpen_ = own_;
    sigset_t others;
    sigfillset(&others);
    for (int s = 1; s < NSIG; ++s)
      if (sigismember(&own_, s) == 1) sigdelset(&others, s);
    for (int s : kHalting) {
      if (sigismember(&own_, s) == 0) sigdelset(&pollOpen_, s);
      sigaddset(&othersOpen_, s);
      sigdelset(&others, s);
    }
    others_ = signalfd(-1, &others, SFD_NONBLOCK | SFD_CLOEXEC);
  }
  ~HaltingSignalsOnly() {
    if (others_ >= 0) close(others_);
    pthread_sigmask(SIG_SETMASK, &own_, nullptr);
  }
  HaltingSignalsOnly(const HaltingSignalsOnly&) = delete;
  HaltingSignalsOnly& operator=(const HaltingSignalsOnly&) = delete;

  int OthersPending() const { return others_; }  // a descriptor to poll; -1 for none
  const sigset_t& PollMask() const { return pollOpen_; }
  void DeliverOthers() const {
    pthread_sigmask(SIG_SETMASK, &othersOpen_, nullptr);
    pthread_sigmask(SIG_SETMASK, &all_, nullptr);
  }

 private:
  sigset_t own_, all_, pollOpen_, othersOpen_;
  int others_ = -1;
};

}  // namespace

WaitEnd WaitUnlessHalted(int fd, const timespec* deadline) {
  const HaltingSignalsOnly held;
  pollfd watched[] = {{fd, POLLIN, 0}, {held.OthersPending(), POLLIN, 0}};
  for (;;) {
    timespec left{};
    if (deadline && !Remaining(*deadline, left)) return WaitEnd::TimedOut;
    int ready = ppoll(watched, 2, deadline ? &left : nullptr, &held.PollMask());
    if (ready < 0) return errno == EINTR ? WaitEnd::Halted : WaitEnd::TimedOut;
    if (watched[1].revents) held.DeliverOthers();
    if (watched[0].revents) return WaitEnd::Ready;
  }
}

}  // namespace host
