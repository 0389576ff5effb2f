// One desktop call: the time it may take (3 s) and the watchdog that holds
// it to that time. Our own waits end at the call's end by themselves; but a
// server that stops halfway through a reply (or through the answer to the
// connection setup) leaves libxcb waiting inside its own read, with no time
// limit, where no wait of ours reaches. The watchdog, a thread of ours that
// takes no signal, shuts the watched socket down a little past the call's
// end and still within the 3 s: libxcb's read ends, the connection is
// broken, and the call answers as for a server that has gone.
#pragma once

#include <signal.h>

#include <chrono>

namespace host {

// Lives for one call: starts its time, and keeps SIGPIPE from the program
// that loaded us while it runs (a write to a socket the watchdog shut down
// raises one). At its end the watchdog lets go of the socket, and a SIGPIPE
// the call raised (one for this thread) is taken back before the thread's
// signal mask is restored; one sent to the process is left for the program.
class DesktopCall {
 public:
  DesktopCall();
  ~DesktopCall();
  DesktopCall(const DesktopCall&) = delete;
  DesktopCall& operator=(const DesktopCall&) = delete;

 private:
  sigset_t mask_;
  bool pipeWasPending_;
};

// When the current call's time is up.
std::chrono::steady_clock::time_point CallEnd();

// Has the watchdog shut `fd` (a socket) down if the current call is still
// running past its end; -1 lets go. The socket must stay open until the
// watchdog has let go of it.
void WatchSocket(int fd);

// Whether the watchdog shut the watched socket down during this call.
bool WatchdogFired();

}  // namespace host
