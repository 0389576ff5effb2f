// Walking up the process tree through /proc.
#pragma once

#include <sys/types.h>

namespace host {

// The parent of `pid`, or 0 when it is unknown or `pid` is the root.
pid_t ParentProcess(pid_t pid);

}  // namespace host
