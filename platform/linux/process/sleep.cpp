// DosSleep: a pause that outlasts signals. The deadline is absolute on the
// monotonic clock, so a handler that interrupts the sleep costs no time and a
// change of the wall clock changes nothing.
#include <cerrno>
#include <ctime>
#include <sched.h>

#include "platform/control.h"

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
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  return NO_ERROR;
}
