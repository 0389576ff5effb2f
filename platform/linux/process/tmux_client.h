// The terminal a program in a tmux pane shows in: tmux runs the program
// under its server, far from any terminal, and the user looks at it
// through a client, a tmux process in a terminal window.
#pragma once

#include <sys/types.h>

namespace host {

// The most recently active client attached to the session of the tmux pane
// that `pid` runs in; 0 outside tmux or with no client attached. Remembered
// while that client lives and the server's connections stay the same (no
// client came or went), so tmux itself is asked once.
pid_t TmuxClientOf(pid_t pid);

}  // namespace host
