// What a short-lived command prints, read without the command touching the
// terminal: standard input and error on /dev/null.
#pragma once

#include <string>

namespace host {

// The standard output of `argv` (found on the PATH), or empty when it cannot
// be run or has not ended within `boundMs` (then it is killed).
std::string CommandOutput(const char* const argv[], int boundMs);

}  // namespace host
