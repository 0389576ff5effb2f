#include "platform/linux/x11/manager_wait.h"

#include <chrono>
#include <thread>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// Managers act within milliseconds; one that has not after a second is
// taken to ignore the request.
constexpr std::chrono::milliseconds kPatience{1000};
constexpr std::chrono::milliseconds kBetweenReads{5};

}  // namespace

bool AwaitManager(DesktopSession& desktop, const std::function<bool()>& done) {
  const Clock::time_point end = Clock::now() + kPatience;
  for (;;) {
    if (done()) return true;
    if (desktop.silent || Clock::now() >= end) return false;
    std::this_thread::sleep_for(kBetweenReads);
  }
}

}  // namespace host
