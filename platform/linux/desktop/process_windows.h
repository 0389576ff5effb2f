// The windows a process is shown in: its own, or else those of the nearest
// process up its tree that owns any. A program run in a terminal belongs to
// the terminal's window; in a tmux pane, to that of the terminal its client
// runs in. A terminal that has just started may not be listed yet, and is
// waited for until it is 2 s old.
#pragma once

#include <sys/types.h>

#include "platform/linux/desktop/switch_backend.h"

namespace host {

// The windows of `pid` in the list as `backend` last refreshed it, waited
// for where a process on the way is young. `tellYouth` has the youth of
// the processes found out also where windows are listed at once.
ProcessWindows WindowsOfProcess(SwitchBackend& backend, pid_t pid, bool tellYouth = false);

}  // namespace host
