// Opening the X display and waiting for its answers, always within a bound:
// a display that cannot be reached, or a server that stops answering, ends
// in a failure the caller can report, never in a hang.
#pragma once

#include <xcb/xcb.h>

namespace host {

// A connection to the display that DISPLAY names, or nullptr when there is
// none: DISPLAY unset, nothing listening, or a network host that does not
// answer within a couple of seconds.
xcb_connection_t* ConnectDisplay(int* screenNumber);

enum class Wait { Answered, Silent, Gone };

// The reply (or the error) of request `sequence`, which must already be
// sent. Silent: the server said nothing for several seconds; Gone: the
// connection broke. In both cases *reply and *error are null.
Wait WaitReply(xcb_connection_t* connection, unsigned sequence, void** reply,
               xcb_generic_error_t** error);

// The next event, within the same bound; nullptr when none arrived.
xcb_generic_event_t* WaitEvent(xcb_connection_t* connection);

}  // namespace host
