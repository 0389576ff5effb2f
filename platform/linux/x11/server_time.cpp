#include "platform/linux/x11/server_time.h"

#include <cstdlib>

#include "platform/linux/x11/client_list.h"

namespace host {

void RequestServerTime(DesktopSession& desktop) {
  desktop.clockTime = 0;
  xcb_change_property(desktop.connection, XCB_PROP_MODE_APPEND, desktop.clock, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, 0, nullptr);
}

xcb_timestamp_t CollectServerTime(DesktopSession& desktop) {
  if (desktop.silent) return XCB_CURRENT_TIME;
  if (desktop.clockTime) return desktop.clockTime;  // read along with other events
  while (xcb_generic_event_t* event = WaitEvent(desktop.connection)) {
    bool ours = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(event)->window == desktop.clock;
    xcb_timestamp_t time = ours ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
    if (!ours) NoteEvent(desktop, event);
    std::free(event);
    if (ours) return time;
  }
  return XCB_CURRENT_TIME;
}

}  // namespace host
