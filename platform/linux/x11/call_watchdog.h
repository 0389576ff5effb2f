// The last resort of a desktop call against a server that stops halfway
// through a reply. libxcb then waits for the rest inside its own read, with
// no time limit and through signals, where no wait of ours reaches. A timer
// set a little past the call's end shuts the connection's socket down if the
// call is still running then: libxcb's wait ends, the connection is broken,
// and the call answers as for a server that has gone.
#pragma once

#include <xcb/xcb.h>

namespace host {

// One desktop call: starts its time (StartCall); disarms the watchdog when
// the call returns.
class DesktopCall {
 public:
  DesktopCall();
  ~DesktopCall();
  DesktopCall(const DesktopCall&) = delete;
  DesktopCall& operator=(const DesktopCall&) = delete;
};

// Arms the watchdog for the rest of the current call, over this connection.
void WatchCall(xcb_connection_t* connection);

}  // namespace host
