// The switch list over the Wayland compositor's window list: what the
// services need of the desktop. A switch handle is our own number for a
// window, and so is its hwnd.
#include <unistd.h>

#include <algorithm>
#include <string>

#include "plasma-window-management-client-protocol.h"
#include "platform/linux/codepage/cp866.h"
#include "platform/linux/desktop/process_windows.h"
#include "platform/linux/desktop/switch_backend.h"
#include "platform/linux/wayland/desktop_session.h"
#include "platform/linux/wayland/own_window.h"
#include "platform/linux/wayland/sway_ipc.h"
#include "platform/linux/wayland/toplevel_list.h"
#include "platform/linux/wayland/xwayland_windows.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace host {

namespace {

// How long a terminal may take to show a title it is given: terminals
// pass one on within milliseconds, and a program that asks at every
// refresh must not wait long where its terminal never does (a tmux pane).
constexpr auto kMarkerWait = std::chrono::milliseconds(300);
// How long the compositor may take to carry out a request.
constexpr auto kChangeWait = std::chrono::milliseconds(1000);

class WaylandSwitching final : public SwitchBackend {
 public:
  void StartCall() override {
    deadline_ = Clock::now() + kCallBound;
    desktop_ = nullptr;
  }

  void EndCall() override { desktop_ = nullptr; }

  // The filling after a count answers from the count's view, without a
  // round trip of its own. Only a call that reads process ids has sway's
  // IPC asked for those of new windows: its tree is large (1.6 KB a
  // window), and the list alone, which searches and walks read, needs none.
  // KWin's Xwayland windows that lack a pid or a title are looked up in X
  // at every call, once each.
  bool Refresh(ListView view) override {
    desktop_ = CurrentDesktop(deadline_, view != ListView::kCounted);
    if (desktop_ && view == ListView::kWithPids) AskPidsOfCompositor(*desktop_, deadline_);
    if (desktop_) AskXwayland(*desktop_);
    return desktop_ != nullptr;
  }

  const SwitchEntries& Entries() override { return desktop_ ? host::Entries(*desktop_) : NoEntries(); }

  void AwaitList(Clock::time_point until, const std::function<bool()>& listed) override {
    if (desktop_) DispatchUntil(desktop_->compositor, std::min(until, deadline_), listed);
  }

  // Remembered once found. Several windows of one process (a terminal
  // server, whose new window may not be shown yet while its others are),
  // or no pids at all: the process's own terminal says which window is its.
  // Where that finds none (the terminal is no window of the compositor's,
  // or passes no title on, as a tmux pane), the search is not made again
  // until a window comes; without a window list there is none to find.
  HSWITCH OwnWindow(const std::function<ProcessWindows(bool tellYouth)>& found) override {
    if (!desktop_ || !HasWindowList(*desktop_)) return 0;
    DesktopSession& desktop = *desktop_;
    if (desktop.ownWindow && FindToplevel(desktop, desktop.ownWindow)) return desktop.ownWindow;
    ProcessWindows windows = found(true);
    HSWITCH handle = windows.windows.size() == 1 && !windows.young ? windows.windows.front() : 0;
    const bool searchedInVain = windows.windows.empty() && desktop.ownWindowMissed == desktop.windowsShown;
    if (handle == 0 && !searchedInVain) {
      handle = FindByTitleMarker(desktop, std::max(windows.graceEnd, Clock::now() + kMarkerWait), deadline_);
      if (handle == 0 && windows.windows.empty()) desktop.ownWindowMissed = desktop.windowsShown;
    }
    if (handle == 0 && !windows.windows.empty()) handle = windows.windows.front();
    desktop.ownWindow = handle;
    return handle;
  }

  bool Change(HSWITCH handle, const EntryChange& change) override {
    if (!desktop_ || !FindToplevel(*desktop_, handle)) return false;
    DesktopSession& desktop = *desktop_;
    bool done = true;
    // The compositor owns every other window's title; the program's own
    // terminal takes a new one.
    if (change.title) {
      std::string utf8 = Cp866ToUtf8(change.newTitle);
      if (!desktop.ownWindow)
        OwnWindow([&](bool tellYouth) { return WindowsOfProcess(*this, getpid(), tellYouth); });
      if (handle == desktop.ownWindow && WriteTerminalTitle(utf8))
        AwaitChange([&] { return Shown(handle) && Shown(handle)->title == utf8; });
      else
        done = false;
    }
    // KDE keeps a window out of the task bar and the switcher on request;
    // wlroots' protocol has no such state. (Waiting for the title may have
    // seen the window go.)
    Toplevel* toplevel = FindToplevel(desktop, handle);
    if (toplevel && toplevel->plasma) {
      uint32_t flags = 0, states = 0;
      if (change.visibility) {
        flags |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;
        if (change.hidden) states |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPTASKBAR;
      }
      if (change.jump) {
        flags |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPSWITCHER;
        if (change.unjumpable) states |= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_SKIPSWITCHER;
      }
      if (flags) {
        org_kde_plasma_window_set_state(toplevel->plasma, flags, states);
        AwaitChange([&] {
          const Toplevel* shown = Shown(handle);
          return !shown || ((!change.visibility || shown->skipTaskbar == change.hidden) &&
                            (!change.jump || shown->skipSwitcher == change.unjumpable));
        });
      }
    }
    return !desktop.compositor.failed && done;
  }

  bool Activate(HSWITCH handle) override {
    if (!Refresh(ListView::kNow)) return false;
    DesktopSession& desktop = *desktop_;
    Toplevel* toplevel = FindToplevel(desktop, handle);
    if (!toplevel) return false;
    // Activation restores a minimised window on KDE; wlroots' compositors
    // are asked to restore it first.
    if (toplevel->plasma) {
      org_kde_plasma_window_set_state(toplevel->plasma,
                                      ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE | ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED,
                                      ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
    } else {
      if (!desktop.compositor.seat) return false;
      if (toplevel->minimized) zwlr_foreign_toplevel_handle_v1_unset_minimized(toplevel->wlr);
      zwlr_foreign_toplevel_handle_v1_activate(toplevel->wlr, desktop.compositor.seat);
    }
    AwaitChange([&] {
      const Toplevel* shown = Shown(handle);
      return !shown || shown->active;
    });
    return !desktop.compositor.failed;
  }

 private:
  const Toplevel* Shown(HSWITCH handle) { return desktop_ ? FindToplevel(*desktop_, handle) : nullptr; }

  // Waits a while for the compositor to show a change it was asked for.
  void AwaitChange(const std::function<bool()>& shown) {
    if (desktop_) DispatchUntil(desktop_->compositor, std::min(deadline_, Clock::now() + kChangeWait), shown);
  }

  Clock::time_point deadline_{};
  DesktopSession* desktop_ = nullptr;  // during a call, where the compositor answers
};

}  // namespace

SwitchBackend& DesktopBackend() { return KeptBackend<WaylandSwitching>(); }

}  // namespace host
