// DosSleep: a pause that outlasts every signal but a halting one. The
// deadline is absolute on the monotonic clock, so a handler that runs
// meanwhile costs no time and a change of the wall clock changes nothing.
#include <sched.h>

#include <ctime>

#include "platform/control.h"
#include "platform/linux/process/halting_wait.h"

uint32_t DosSleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return NO_ERROR;
  }
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // 64-bit seconds: 4294967295 ms (about 50 days) cannot overflow.
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  host::WaitUnlessHalted(-1, &deadline);
  return NO_ERROR;
}
