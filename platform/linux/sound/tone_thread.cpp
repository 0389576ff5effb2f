#include "platform/linux/sound/tone_thread.h"

#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/process/own_writes.h"

namespace host {
namespace {

// What the thread hands back; shared, since the caller may leave first.
struct Outcome {
  std::mutex lock;
  std::condition_variable ready;
  std::optional<Playback> playback;
};

std::atomic<bool> playing{false};

// A thread left behind runs this library's code after the call returned,
// maybe after the interpreter unloaded it: the library stays mapped.
void KeepLoaded() {
  static const bool kept = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KeepLoaded), &info) != 0 && info.dli_fname != nullptr)
      dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return true;
  }();
  (void)kept;
}

}  // namespace

std::optional<Playback> PlayOnThread(const AlsaLibrary& alsa, uint32_t frequency, uint32_t duration,
                                     SteadyTime playDeadline, SteadyTime waitUntil) {
  if (playing.exchange(true)) return std::nullopt;
  KeepLoaded();
  auto outcome = std::make_shared<Outcome>();
  // The thread takes no signal: the interpreter's handlers run on its own
  // thread, as they always have. It inherits the mask in force while it starts.
  sigset_t all, kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  bool started = true;
  try {
    std::thread([library = &alsa, frequency, duration, playDeadline, outcome] {
      const Playback playback = [&] {
        // The sound device, or a sound server's socket; a thread that makes no calls.
        const OwnWrites own(OwnWrites::Until::ScopeEnd);
        return PlayTone(*library, frequency, duration, playDeadline);
      }();
      playing = false;
      std::lock_guard<std::mutex> hold(outcome->lock);
      outcome->playback = playback;
      outcome->ready.notify_one();
    }).detach();
  } catch (const std::system_error&) {  // no thread to be had: no tone either
    started = false;
    playing = false;
  }
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  if (!started) return std::nullopt;
  std::unique_lock<std::mutex> hold(outcome->lock);
  outcome->ready.wait_until(hold, waitUntil, [&] { return outcome->playback.has_value(); });
  return outcome->playback;
}

}  // namespace host
