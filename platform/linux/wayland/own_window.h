// The program's own terminal window, which the compositor may not tell by
// process id (wlroots' list names none; a terminal server such as foot's
// owns every window it shows): its title is the one thing the program can
// change and the list shows.
#pragma once

#include "platform/linux/wayland/desktop_session.h"

namespace host {

// The window whose title changes when the process's terminal is given a
// marker title (looked for until `until`), or 0; the window's title is
// given back afterwards, by the call's deadline.
HSWITCH FindByTitleMarker(DesktopSession& desktop, Clock::time_point until, Clock::time_point deadline);

}  // namespace host
