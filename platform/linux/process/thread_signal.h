// Signals pending for one thread, told apart from those pending for the
// whole process: the kernel sends the SIGPIPE of a write to a broken
// connection to the thread that wrote, while another process's kill()
// goes to the process. sigpending() answers for both at once.
#pragma once

namespace host {

// Whether `signal` is pending for the calling thread itself; `otherwise`
// where that cannot be read (no /proc).
bool PendingForThisThread(int signal, bool otherwise);

}  // namespace host
