// A real server timestamp, as window managers want with activation
// requests: a zero-length change to a property of our own hidden window
// makes the server send back a PropertyNotify that carries its time.
#pragma once

#include <xcb/xcb.h>

#include "platform/linux/x11/desktop_session.h"

namespace host {

void RequestServerTime(DesktopSession& desktop);
// The time of that change; XCB_CURRENT_TIME when it did not arrive.
xcb_timestamp_t CollectServerTime(DesktopSession& desktop);

}  // namespace host
