// A program may fork while another of its threads is in a call of ours.
// The child has only the forking thread, and a lock that the other thread
// held stays held in it for good: its next call would wait for ever. So
// fork waits here until no call is under way, holding every lock a call
// takes, and both sides let go of them after. What a desktop plugin keeps
// of its connection is the parent's (the socket is shared with it): the
// plugin finds itself in another process at its next call and opens a
// connection of its own.
#include <pthread.h>

#include "package/call_frame.h"
#include "platform/linux/library/plugin_turns.h"

namespace {

// In the order a call takes them: its subsystem's, then the plugin's.
void HoldEveryCallLock() {
  tl::SubsystemLock(tl::Subsystem::SwitchList).lock();
  tl::SubsystemLock(tl::Subsystem::Console).lock();
  host::PluginTurns().lock();
}

void ReleaseEveryCallLock() {
  host::PluginTurns().unlock();
  tl::SubsystemLock(tl::Subsystem::Console).unlock();
  tl::SubsystemLock(tl::Subsystem::SwitchList).unlock();
}

// Undone by the C library when the library is unloaded.
__attribute__((constructor)) void GuardForks() {
  pthread_atfork(HoldEveryCallLock, ReleaseEveryCallLock, ReleaseEveryCallLock);
}

}  // namespace
