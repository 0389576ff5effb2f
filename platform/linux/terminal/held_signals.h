// Holds signals for the life of the object; they arrive when it ends.
// Used where the terminal must not be left halfway through a change.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace host {

class HeldSignals {
 public:
  // The set to hold, built once by the caller.
  static sigset_t Set(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    return set;
  }
  explicit HeldSignals(const sigset_t& hold) { pthread_sigmask(SIG_BLOCK, &hold, &saved_); }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace host
