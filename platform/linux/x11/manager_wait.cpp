#include "platform/linux/x11/manager_wait.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/linux/x11/desktop_call.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Managers act within milliseconds; one that has not after a second is
// taken to ignore the request.
constexpr std::chrono::milliseconds kPatience{1000};
constexpr std::chrono::milliseconds kBetweenReads{5};
// Left of the call's time for what comes after the wait: waiting must not
// make a live server look silent.
constexpr std::chrono::milliseconds kAfterTheWait{1000};

}  // namespace

bool AwaitManager(DesktopSession& desktop, const std::function<bool()>& done) {
  const Clock::time_point end = std::min(Clock::now() + kPatience, CallEnd() - kAfterTheWait);
  for (;;) {
    if (done()) return true;
    if (desktop.silent || Clock::now() >= end) return false;
    std::this_thread::sleep_for(kBetweenReads);
  }
}

}  // namespace host
