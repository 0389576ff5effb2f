// A wait that only a halting signal cuts short: Ctrl-C (SIGINT), a stop
// (SIGTERM) or a hang-up (SIGHUP). Every signal reaches the program's own
// handler as it would without the wait, with what its sender gave; the wait
// just learns which kind it was. A resize, a child's end, a timer or a user
// signal leaves it waiting; a stop and continue (Ctrl-Z) too.
#pragma once

#include <ctime>

namespace host {

enum class WaitEnd { Ready, TimedOut, Halted };

// Waits until `fd` can be read (or has hung up), the monotonic `deadline`
// passes, or a halting signal that the calling thread takes has run its
// handler. fd < 0: no descriptor; deadline nullptr: no deadline.
WaitEnd WaitUnlessHalted(int fd, const timespec* deadline);

}  // namespace host
