// Opening the X display and waiting for its answers, always within a bound:
// a display that cannot be reached, or a server that stops answering, ends
// in a failure the caller can report, never in a hang.
#pragma once

#include <xcb/xcb.h>

namespace host {

// Every wait below ends at the end of the current desktop call (CallEnd),
// so a call with several waits still ends in time.

enum class Connect {
  Opened,
  NoDisplay,    // DISPLAY unset or not a display name
  Unreachable,  // nothing listening, or a network host that does not answer
  Silent,       // the server took the connection but said nothing in time
  Refused,      // the server answered and turned us away (authorisation)
};

// A connection to the display that DISPLAY names, or nullptr with the
// reason in *outcome. The socket is ours, connected within the call's
// time; libxcb's handshake over it, which waits for the server's answer
// without end, is held to that time by the call's watchdog.
xcb_connection_t* ConnectDisplay(int* screenNumber, Connect* outcome);

enum class Wait { Answered, Silent, Gone };

// The reply (or the error) of request `sequence`, which must already be
// sent. Silent: the call's time ran out; Gone: the connection broke. In
// both cases *reply and *error are null.
Wait WaitReply(xcb_connection_t* connection, unsigned sequence, void** reply,
               xcb_generic_error_t** error);

// The next event, within the call's time; nullptr when none arrived.
xcb_generic_event_t* WaitEvent(xcb_connection_t* connection);

}  // namespace host
