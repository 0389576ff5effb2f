#include "platform/linux/x11/desktop_call.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/process/thread_signal.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Every call returns within 3 s: long enough for a loaded desktop to
// answer a whole list, short enough that a frozen server does not look like
// a hung REXX program. Our own waits end first (the call's end); the
// watchdog's shutdown comes after them, and short of the 3 s by what a
// broken connection takes to unwind, which is no more than a few system
// calls.
constexpr std::chrono::milliseconds kCallTime{2500};
constexpr std::chrono::milliseconds kWatchdogTime{2900};

Clock::time_point callStart = Clock::now();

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

// A SIGPIPE pending for this thread: one that a write of ours raised (the
// kernel sends it to the writing thread). One sent to the process, by
// another process or by the program itself, is the program's.
bool ThreadPipePending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) && PendingForThisThread(SIGPIPE, true);
}

}  // namespace

DesktopCall::DesktopCall() {
  callStart = Clock::now();
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &mask_);
  pipeWasPending_ = ThreadPipePending();
  if (watchdog && watchdog->owner == getpid()) {
    std::lock_guard<std::mutex> held(watchdog->lock);
    watchdog->fired = false;
  }
}

DesktopCall::~DesktopCall() {
  WatchSocket(-1);
  // Ours when it was not pending for this thread before the call: taken,
  // so that it never reaches the program. One that was pending before is
  // left for it, and so is one sent to the process meanwhile: the kernel
  // hands out a thread's own signal before one of the process's.
  if (!pipeWasPending_ && ThreadPipePending()) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
}

Clock::time_point CallEnd() { return callStart + kCallTime; }

void WatchSocket(int fd) {
  if (fd < 0 && !(watchdog && watchdog->owner == getpid())) return;  // nothing watched yet
  Watchdog& dog = TheWatchdog();
  std::lock_guard<std::mutex> held(dog.lock);
  dog.fd = fd;
  dog.end = callStart + kWatchdogTime;
  // A thread that waits for an earlier deadline wakes then and waits on.
  if (fd >= 0 && dog.waitsForever) dog.changed.notify_one();
}

bool WatchdogFired() {
  if (!(watchdog && watchdog->owner == getpid())) return false;
  std::lock_guard<std::mutex> held(watchdog->lock);
  return watchdog->fired;
}

}  // namespace host
