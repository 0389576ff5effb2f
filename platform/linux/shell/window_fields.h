// One client window's entry: the requests for its properties, and the
// entry built from their replies.
#pragma once

#include <xcb/res.h>
#include <xcb/xcb.h>

#include "platform/linux/shell/desktop_session.h"
#include "platform/shell.h"

namespace host {

struct FieldRequests {
  xcb_window_t window = 0;
  unsigned pid = 0, netName = 0, wmName = 0, state = 0;
  unsigned owner = 0;  // the X-Resource client id query; 0 when not sent
};

FieldRequests RequestFields(DesktopSession& desktop, xcb_window_t window);
// False when the window has gone (or the server did not answer).
bool CollectFields(DesktopSession& desktop, const FieldRequests& requests, SWCNTRL& control);
void DiscardFields(DesktopSession& desktop, const FieldRequests& requests);

}  // namespace host
