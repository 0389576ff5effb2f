// The window manager's client list (_NET_CLIENT_LIST), read as one batch:
// every request is sent before any reply is awaited, so a walk costs the
// same few round trips for ten windows or for a thousand.
#pragma once

#include <xcb/xcb.h>

#include <vector>

#include "platform/linux/x11/desktop_session.h"
#include "platform/linux/x11/window_fields.h"

namespace host {

enum class Fields {
  None,  // the ids alone
  All,   // every window's entry
  One,   // the entry of one window, if it is in the list
};

// The client windows in list order. A window that vanished during the walk
// is left out. Empty without an EWMH window manager or when the server
// fails to answer.
std::vector<ClientWindow> ReadClientList(DesktopSession& desktop, Fields fields,
                                         xcb_window_t one = 0);

}  // namespace host
