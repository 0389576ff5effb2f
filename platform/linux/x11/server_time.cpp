/*
 * Splits the round trip in two: request first, then collect, with room for other requests between.
 */
#include "platform/linux/x11/server_time.h"

namespace host {

void RequestServerTime(DesktopSession& desktop) {
  // Zero means not yet arrived; a leftover time would end the collecting loop at once.
  desktop.clockTime = 0;
  xcb_change_property(desktop.connection, XCB_PROP_MODE_APPEND, desktop.clock, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, 0, nullptr);
}

xcb_timestamp_t CollectServerTime(DesktopSession& desktop) {
  // Read along with other events, or waited for.
  while (!desktop.clockTime && !desktop.silent && AwaitEvent(desktop)) {
  }
  return desktop.clockTime ? desktop.clockTime : xcb_timestamp_t{XCB_CURRENT_TIME};
}

}  // namespace host
