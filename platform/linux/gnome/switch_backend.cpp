// The switch list over GNOME Shell's windows, as the package's extension
// lends them on the session bus: what the services need of the desktop. A
// switch handle is the extension's handle for a window, and so is its hwnd.
#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/linux/desktop/switch_backend.h"
#include "platform/linux/gnome/shell_session.h"

namespace host {

namespace {

// How long the shell may take to carry out a request, and how often the
// socket is read for its word of the change meanwhile.
constexpr auto kChangeWait = std::chrono::milliseconds(1000);
constexpr auto kPollPause = std::chrono::milliseconds(5);

// Calls may come from several interpreter threads at once.
std::mutex calls;

class GnomeSwitching final : public SwitchBackend {
 public:
  void StartCall() override {
    calls.lock();
    deadline_ = Clock::now() + kCallBound;
    shell_ = nullptr;
  }

  void EndCall() override {
    shell_ = nullptr;
    calls.unlock();
  }

  // The filling after a count answers from the count's view. Process ids
  // come with the list: nothing more to ask for them.
  bool Refresh(ListView view) override {
    shell_ = CurrentShell(deadline_, view != ListView::kCounted);
    return shell_ != nullptr;
  }

  const SwitchEntries& Entries() override { return shell_ ? shell_->entries : NoEntries(); }

  // The extension tells of every change: the socket is read until the list
  // shows what is waited for.
  void AwaitList(Clock::time_point until, const std::function<bool()>& listed) override {
    until = std::min(until, deadline_);
    while (shell_ && !listed() && Clock::now() < until) {
      std::this_thread::sleep_for(kPollPause);
      if (!host::Refresh(*shell_, deadline_)) shell_ = nullptr;
    }
  }

  // The shell gives extensions no way to set a window's title; mutter 43
  // keeps the skip-taskbar state to itself too, which the extension tells.
  bool Change(HSWITCH handle, const EntryChange& change) override {
    if (!shell_ || !shell_->entries.Find(handle)) return false;
    bool done = !change.title && !change.jump;
    if (change.visibility) {
      done = done && shell_->bus->SetSkipTaskbar(ExtensionHandle(handle), change.hidden, deadline_).value_or(false);
      if (done)
        AwaitList(Clock::now() + kChangeWait, [&] {
          const SWENTRY* shown = shell_ ? shell_->entries.Find(handle) : nullptr;
          return !shown || ((shown->swctl.uchVisibility & SWL_INVISIBLE) != 0) == change.hidden;
        });
    }
    return done && shell_ != nullptr;
  }

  // The extension restores, raises and focuses it, on its own workspace.
  bool Activate(HSWITCH handle) override {
    if (!Refresh(ListView::kNow) || !shell_->entries.Find(handle)) return false;
    return shell_->bus->Activate(ExtensionHandle(handle), deadline_).value_or(false);
  }

 private:
  Clock::time_point deadline_{};
  ShellSession* shell_ = nullptr;  // during a call, where the extension answers
};

}  // namespace

SwitchBackend& DesktopBackend() { return KeptBackend<GnomeSwitching>(); }

}  // namespace host
