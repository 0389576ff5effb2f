// Milliseconds on the monotonic clock, for lower bounds on a pause.
#pragma once

#include <chrono>

inline double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
