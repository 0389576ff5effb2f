#include "platform/linux/x11/desktop_call.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a loaded desktop to answer a whole list, short enough
// that a frozen server does not look like a hung REXX program.
constexpr std::chrono::milliseconds kCallTime{3000};
// Past the call's own end: the waits of ours that the call makes end first.
constexpr std::chrono::milliseconds kGrace{500};

Clock::time_point callEnd = Clock::now() + kCallTime;

// The watchdog thread and what it watches, under its own lock. Made at
// first need in each process (a forked child has no thread of its parent's,
// and a lock its parent held stays held in it), and never destroyed, so
// that the thread never outlives what it waits on.
struct Watchdog {
  std::mutex lock;
  std::condition_variable changed;
  int fd = -1;
  Clock::time_point end;
  bool waitsForever = true;  // no deadline to wake at: a new one must wake it
  bool fired = false;
  pid_t owner = getpid();

  void Run() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      if (fd < 0) {
        waitsForever = true;
        changed.wait(held);
        continue;
      }
      waitsForever = false;
      // A later deadline set meanwhile is found on waking, and waited for.
      if (changed.wait_until(held, end) == std::cv_status::timeout && fd >= 0 && Clock::now() >= end) {
        shutdown(fd, SHUT_RDWR);
        fired = true;
        fd = -1;
      }
    }
  }
};

Watchdog* watchdog = nullptr;

Watchdog& TheWatchdog() {
  if (watchdog && watchdog->owner == getpid()) return *watchdog;
  watchdog = new Watchdog;
  // The thread takes no signal of the program's: they all go to its own threads.
  sigset_t every, old;
  sigfillset(&every);
  pthread_sigmask(SIG_SETMASK, &every, &old);
  std::thread([dog = watchdog] { dog->Run(); }).detach();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return *watchdog;
}

bool Pending(int signal) {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, signal);
}

}  // namespace

DesktopCall::DesktopCall() {
  callEnd = Clock::now() + kCallTime;
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &mask_);
  pipeWasPending_ = Pending(SIGPIPE);
  if (watchdog && watchdog->owner == getpid()) {
    std::lock_guard<std::mutex> held(watchdog->lock);
    watchdog->fired = false;
  }
}

DesktopCall::~DesktopCall() {
  WatchSocket(-1);
  // Ours when it was not pending before the call: taken, so that it never
  // reaches the program. One that was pending before is left for it.
  if (!pipeWasPending_ && Pending(SIGPIPE)) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
}

Clock::time_point CallEnd() { return callEnd; }

void WatchSocket(int fd) {
  if (fd < 0 && !(watchdog && watchdog->owner == getpid())) return;  // nothing watched yet
  Watchdog& dog = TheWatchdog();
  std::lock_guard<std::mutex> held(dog.lock);
  dog.fd = fd;
  dog.end = callEnd + kGrace;
  // A thread that waits for an earlier deadline wakes then and waits on.
  if (fd >= 0 && dog.waitsForever) dog.changed.notify_one();
}

bool WatchdogFired() {
  if (!(watchdog && watchdog->owner == getpid())) return false;
  std::lock_guard<std::mutex> held(watchdog->lock);
  return watchdog->fired;
}

}  // namespace host
