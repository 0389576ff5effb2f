// A program may fork while another of its threads is in a call of ours.
// The child has only the forking thread, and a lock that the other thread
// held stays held in it for good: its next call would wait for ever. So
// fork waits here until no call is under way, holding every lock a call
// takes; the parent lets go of them after, and the child has them anew.
// What a desktop plugin keeps of its connection is the parent's (the
// socket is shared with it): the plugin finds itself in another process at
// its next call and opens a connection of its own.
#include <pthread.h>

#include <mutex>
#include <new>

#include "package/call_frame.h"

namespace {

// In the order calls take them: a console call's fatal stop shows its box
// in the switch list's turn.
void HoldEveryCallLock() {
  tl::ConsoleLock().lock();
  tl::SwitchListLock().lock();
}

void ReleaseEveryCallLock() {
  tl::SwitchListLock().unlock();
  tl::ConsoleLock().unlock();
}

// The child's are made anew, free: its one thread has another id than the
// thread that took them, and a recursive lock lets only its owner go.
// Nothing else exists there to hold them.
void RenewEveryCallLock() {
  new (&tl::SwitchListLock()) std::recursive_mutex;
  new (&tl::ConsoleLock()) std::mutex;
}

// Undone by the C library when the library is unloaded.
__attribute__((constructor)) void GuardForks() {
  pthread_atfork(HoldEveryCallLock, ReleaseEveryCallLock, RenewEveryCallLock);
}

}  // namespace
