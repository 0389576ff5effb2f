// Waiting for the window manager to carry out a request of ours. Requests
// about managed windows go to the manager, which acts on them in its own
// time (or never: some ignore some requests), so a read right after the
// request may still see the old value.
#pragma once

#include <functional>

#include "platform/linux/x11/desktop_session.h"

namespace host {

// Asks `done` (which reads what the request changes, one round trip) until
// it answers true, for at most a second and never past the call's time.
// False when the manager did not act by then, or the server went silent.
bool AwaitManager(DesktopSession& desktop, const std::function<bool()>& done);

}  // namespace host
