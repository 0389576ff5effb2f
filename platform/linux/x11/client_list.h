// The window manager's client list (_NET_CLIENT_LIST) and the entries of
// its windows, kept between calls and made exact again at each call.
#pragma once

#include <xcb/xcb.h>

#include <vector>

#include "platform/linux/x11/desktop_session.h"
#include "platform/shell.h"

namespace host {

// The entries themselves are the session's `kept.entries`: those of the
// listed windows that exist, in list order, as of the last RefreshClients;
// empty without an EWMH window manager.

// Brings the kept list and entries up to date: one round trip that makes
// sure every change made before the call has arrived, and then fetches
// only what those changes made stale (the list, the fields of a window).
// False when the server failed to answer; the entries are then empty.
// With `fields` false only the list and which of its windows exist are
// made exact (the count); the fields of new or changed windows wait for a
// call that needs them (CompleteEntries, or the next RefreshClients).
bool RefreshClients(DesktopSession& desktop, bool fields = true);

// Reads the fields that the last RefreshClients left to read, keeping its
// view of the list: the entries it counted, each with its fields now.
bool CompleteEntries(DesktopSession& desktop);

}  // namespace host
