// The process's one connection to the desktop, opened at first use, opened
// again at once after the server went away, and after a pause when it
// stopped answering or could not be reached.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "platform/linux/x11/display_connection.h"
#include "platform/linux/x11/kept_windows.h"

namespace host {

struct DesktopSession {
  xcb_connection_t* connection = nullptr;
  xcb_ewmh_connection_t ewmh{};
  int screenNumber = 0;
  xcb_window_t root = 0;
  bool hasResourceExtension = false;  // names the pid of a window's client
  // An unmapped window of ours whose property changes give server times.
  xcb_window_t clock = 0;
  // The time of its change that an earlier read of events came across,
  // 0 when none since the last request for one.
  xcb_timestamp_t clockTime = 0;
  KeptWindows kept;  // the client windows, kept up to date by events
  // The call's time ran out waiting for the server: nothing more of this
  // call waits on it. A server that answered nothing in a whole call is
  // dropped at the next; one that did is slow (a far link) and kept, with
  // all it told so far.
  bool silent = false;
  bool answered = false;  // a reply came during this call
  pid_t owner = 0;
};

// The session, or nullptr without a usable EWMH desktop, for the desktop
// call under way (DesktopCall), whose watchdog then watches its socket.
// Also takes in the events that arrived since the last call (ReadEvents).
DesktopSession* CurrentDesktop();

// The one way in for events: every event read from the connection passes
// here. The clock's change gives its server time (clockTime); the others
// tell the kept windows what changed.
void ReadEvents(DesktopSession& desktop);  // those that have arrived
bool AwaitEvent(DesktopSession& desktop);  // the next, within the call's time; false when none came

// The answer to one sent request, owned. A silent server marks the session
// so that nothing more of this call waits on it.
struct Reply {
  void* data = nullptr;
  xcb_generic_error_t* error = nullptr;
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();
  template <class T>
  T* As() const { return static_cast<T*>(data); }
};
void Collect(DesktopSession& desktop, unsigned sequence, Reply& reply);

// Makes sure the server has carried out every request sent so far.
bool Sync(DesktopSession& desktop);

}  // namespace host
