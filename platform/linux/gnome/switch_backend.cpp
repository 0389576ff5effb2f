// The switch list over GNOME Shell's windows, as the package's extension
// lends them on the session bus: what the services need of the desktop. A
// switch handle is the extension's handle for a window, and so is its hwnd.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/linux/codepage/cp866.h"
#include "platform/linux/desktop/process_windows.h"
#include "platform/linux/desktop/switch_backend.h"
#include "platform/linux/desktop/terminal_title.h"
#include "platform/linux/gnome/shell_session.h"

namespace host {

namespace {

// How long the shell may take to carry out a request, and how often the
// socket is read for its word of the change meanwhile.
constexpr auto kChangeWait = std::chrono::milliseconds(1000);
constexpr auto kPollPause = std::chrono::milliseconds(5);
// How long a terminal may take to show a title it is given.
constexpr auto kMarkerWait = std::chrono::milliseconds(1000);

// A call runs under the switch list's one lock (the call frame's): this
// backend takes none of its own.
class GnomeSwitching final : public SwitchBackend {
 public:
  void StartCall() override {
    deadline_ = Clock::now() + kCallBound;
    shell_ = nullptr;
  }

  void EndCall() override {
    shell_ = nullptr;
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

  // Remembered once found. Several windows of one process (a terminal
  // server such as gnome-terminal's, whose windows all have its pid, one
  // perhaps not shown yet): the process's own terminal says which is its.
  HSWITCH OwnWindow(const std::function<ProcessWindows(bool tellYouth)>& found) override {
    if (!shell_) return 0;
    if (own_ && shell_->entries.Find(own_)) return own_;
    ProcessWindows windows = found(true);
    HSWITCH handle = windows.windows.size() == 1 && !windows.young ? windows.windows.front() : 0;
    if (handle == 0) handle = MarkedWindow(std::max(windows.graceEnd, Clock::now() + kMarkerWait));
    if (handle == 0 && !windows.windows.empty()) handle = windows.windows.front();
    own_ = handle;
    return handle;
  }

  // The shell gives extensions no way to set another program's title; the
  // program's own terminal takes a new one. Mutter 43 keeps the
  // skip-taskbar state to itself, which the extension tells.
  bool Change(HSWITCH handle, const EntryChange& change) override {
    if (!shell_ || !shell_->entries.Find(handle)) return false;
    bool done = !change.jump;
    if (change.title) {
      const std::string utf8 = Cp866ToUtf8(change.newTitle);
      if (!own_) OwnWindow([&](bool tellYouth) { return WindowsOfProcess(*this, getpid(), tellYouth); });
      done = done && handle == own_ && WriteTerminalTitle(utf8);
      if (done) AwaitList(Clock::now() + kChangeWait, [&] { return !shell_->entries.Find(handle) || TitleOf(handle) == utf8; });
    }
    if (change.visibility && shell_) {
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
  // The window whose title changes when the process's terminal is given a
  // marker title (looked for until `until`), or 0; its title is given
  // back afterwards.
  HSWITCH MarkedWindow(Clock::time_point until) {
    std::unordered_map<HSWITCH, std::string> before;
    for (const ShellWindow& window : shell_->windows) before.emplace(window.handle, window.title);
    const std::string marker = MarkerTitle();
    if (!PushTerminalTitle(marker)) return 0;
    HSWITCH found = 0;
    AwaitList(until, [&] { return (found = Titled(marker)) != 0; });
    auto old = before.find(found);
    PopTerminalTitle(old != before.end() ? old->second : std::string());
    if (found) AwaitList(Clock::now() + kMarkerWait, [&] { return Titled(marker) != found; });
    return found;
  }

  // The first window whose title holds `part`, or 0.
  HSWITCH Titled(const std::string& part) const {
    if (!shell_) return 0;
    for (const ShellWindow& window : shell_->windows)
      if (window.title.find(part) != std::string::npos) return window.handle;
    return 0;
  }

  std::string TitleOf(HSWITCH handle) const {
    for (const ShellWindow& window : shell_->windows)
      if (window.handle == handle) return window.title;
    return {};
  }

  Clock::time_point deadline_{};
  ShellSession* shell_ = nullptr;  // during a call, where the extension answers
  HSWITCH own_ = 0;                // this process's own window once found
};

}  // namespace

SwitchBackend& DesktopBackend() { return KeptBackend<GnomeSwitching>(); }

}  // namespace host
