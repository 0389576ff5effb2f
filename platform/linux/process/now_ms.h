// Milliseconds of the monotonic clock, for waits and their deadlines.
#pragma once

#include <time.h>

namespace host {

inline long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace host
