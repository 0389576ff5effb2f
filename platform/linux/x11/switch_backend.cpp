// The switch list over the X11 window manager's client list (EWMH): what
// the services need of the desktop. A switch handle is the client window's
// id, and so is its hwnd.
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/linux/desktop/switch_backend.h"
#include "platform/linux/x11/client_list.h"
#include "platform/linux/x11/desktop_call.h"
#include "platform/linux/x11/manager_wait.h"
#include "platform/linux/x11/server_time.h"
#include "platform/linux/x11/window_title.h"

namespace host {

namespace {

// How often the list is looked at while a new window is waited for.
constexpr auto kListPoll = std::chrono::milliseconds(50);
// EWMH source indication: the request comes from a pager, i.e. from the
// user's choice, so the manager switches desktop and raises without
// second-guessing it as focus stealing.
constexpr auto kFromPager = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;

// A window state the manager is asked to set or clear.
struct StateChange {
  xcb_atom_t state;
  bool on;
};

void RequestState(DesktopSession& desktop, xcb_window_t window, StateChange change) {
  // The window is managed, so the manager owns its state: ask, as EWMH says.
  xcb_ewmh_request_change_wm_state(&desktop.ewmh, desktop.screenNumber, window,
                                   change.on ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                   change.state, XCB_ATOM_NONE, kFromPager);
}

// Whether the window's _NET_WM_STATE shows every change.
bool StatesShown(DesktopSession& desktop, xcb_window_t window, const std::vector<StateChange>& changes) {
  Reply reply;
  Collect(desktop, xcb_ewmh_get_wm_state(&desktop.ewmh, window).sequence, reply);
  auto* property = reply.As<xcb_get_property_reply_t>();
  if (!property) return true;  // gone, or silent: nothing more to wait for
  xcb_ewmh_get_atoms_reply_t states{};
  // Parsed in place: `reply` keeps the memory (no wipe of `states`). A
  // window without the property has no state at all.
  if (!xcb_ewmh_get_wm_state_from_reply(&states, property)) states.atoms_len = 0;
  for (const StateChange& change : changes) {
    bool set = std::find(states.atoms, states.atoms + states.atoms_len, change.state) != states.atoms + states.atoms_len;
    if (set != change.on) return false;
  }
  return true;
}

// Leaves out of `changes` the states that the manager's _NET_SUPPORTED (the
// answer to request `sequence`) does not name; a manager that publishes
// none is taken to support them all.
void KeepSupported(DesktopSession& desktop, unsigned sequence, std::vector<StateChange>& changes) {
  Reply reply;
  Collect(desktop, sequence, reply);
  xcb_ewmh_get_atoms_reply_t supported{};
  auto* property = reply.As<xcb_get_property_reply_t>();
  // Parsed in place: `reply` keeps the memory.
  if (!property || !xcb_ewmh_get_supported_from_reply(&supported, property)) return;
  xcb_atom_t* end = supported.atoms + supported.atoms_len;
  std::erase_if(changes, [&](const StateChange& change) { return std::find(supported.atoms, end, change.state) == end; });
}

// A CARDINAL property of one window (a desktop number), or `otherwise`.
uint32_t Cardinal(DesktopSession& desktop, unsigned sequence, uint32_t otherwise) {
  Reply reply;
  Collect(desktop, sequence, reply);
  uint32_t value = otherwise;
  auto* property = reply.As<xcb_get_property_reply_t>();
  return property && xcb_ewmh_get_cardinal_from_reply(&value, property) ? value : otherwise;
}

uint32_t CurrentDesktopNumber(DesktopSession& desktop) {
  return Cardinal(desktop, xcb_ewmh_get_current_desktop(&desktop.ewmh, desktop.screenNumber).sequence, 0);
}

xcb_window_t ActiveWindow(DesktopSession& desktop) {
  Reply reply;
  Collect(desktop, xcb_ewmh_get_active_window(&desktop.ewmh, desktop.screenNumber).sequence, reply);
  xcb_window_t active = 0;
  auto* property = reply.As<xcb_get_property_reply_t>();
  return property && xcb_ewmh_get_window_from_reply(&active, property) ? active : 0;
}

class X11Switching final : public SwitchBackend {
 public:
  void StartCall() override {
    call_.emplace();
    desktop_ = CurrentDesktop();
  }

  void EndCall() override {
    desktop_ = nullptr;
    call_.reset();
  }

  bool Refresh(ListView view) override {
    if (!desktop_) return false;
    if (view == ListView::kCount) return RefreshClients(*desktop_, false);
    if (view == ListView::kCounted) return CompleteEntries(*desktop_);
    return RefreshClients(*desktop_);
  }

  const SwitchEntries& Entries() override { return desktop_ ? desktop_->kept.entries : NoEntries(); }

  // The manager tells no new window by itself: the list is read again.
  void AwaitList(Clock::time_point until, const std::function<bool()>& listed) override {
    until = std::min(until, CallEnd());
    while (desktop_ && Clock::now() < until) {
      usleep(static_cast<useconds_t>(std::chrono::microseconds(kListPoll).count()));
      if (!RefreshClients(*desktop_) || listed()) return;
    }
  }

  bool Change(HSWITCH handle, const EntryChange& change) override {
    if (!desktop_) return false;
    DesktopSession& desktop = *desktop_;
    if (change.title)
      SetWindowTitle(desktop.connection, handle, change.newTitle, {desktop.ewmh._NET_WM_NAME, desktop.ewmh.UTF8_STRING});
    std::vector<StateChange> changes;
    if (change.visibility) changes.push_back({desktop.ewmh._NET_WM_STATE_SKIP_TASKBAR, change.hidden});
    if (change.jump) changes.push_back({desktop.ewmh._NET_WM_STATE_SKIP_PAGER, change.unjumpable});
    for (const StateChange& state : changes) RequestState(desktop, handle, state);
    unsigned supported = changes.empty() ? 0 : xcb_ewmh_get_supported(&desktop.ewmh, desktop.screenNumber).sequence;
    // The title is ours to write and is there once the server has it; the
    // states are the manager's, and a read right after this call is to see
    // them changed.
    if (!Sync(desktop)) {
      if (supported) xcb_discard_reply(desktop.connection, supported);
      return false;
    }
    // Not waited for: what the manager says it cannot do.
    if (supported) KeepSupported(desktop, supported, changes);
    if (!changes.empty()) AwaitManager(desktop, [&] { return StatesShown(desktop, handle, changes); });
    return !desktop.silent;
  }

  bool Activate(HSWITCH handle) override {
    if (!desktop_) return false;
    DesktopSession& desktop = *desktop_;
    // These travel with the list request.
    RequestServerTime(desktop);
    unsigned itsDesktop = xcb_ewmh_get_wm_desktop(&desktop.ewmh, handle).sequence;
    unsigned shownDesktop = xcb_ewmh_get_current_desktop(&desktop.ewmh, desktop.screenNumber).sequence;
    bool known = RefreshClients(desktop) && desktop.kept.entries.Find(handle);
    xcb_timestamp_t time = CollectServerTime(desktop);
    constexpr uint32_t kEveryDesktop = 0xFFFFFFFF;
    uint32_t target = Cardinal(desktop, itsDesktop, kEveryDesktop);
    uint32_t shown = Cardinal(desktop, shownDesktop, kEveryDesktop);
    if (!known) return false;
    // As a pager does: show the window's own desktop first. Asked to
    // activate a window elsewhere, some managers only mark it as wanting
    // attention, others pull it over to the desktop shown.
    if (target != kEveryDesktop && shown != kEveryDesktop && target != shown) {
      xcb_ewmh_request_change_current_desktop(&desktop.ewmh, desktop.screenNumber, target, time);
      AwaitManager(desktop, [&] { return CurrentDesktopNumber(desktop) == target; });
    }
    // Activation also restores a minimised window.
    xcb_ewmh_request_change_active_window(&desktop.ewmh, desktop.screenNumber, handle, kFromPager, time, XCB_NONE);
    if (!Sync(desktop)) return false;
    AwaitManager(desktop, [&] { return ActiveWindow(desktop) == handle; });
    return !desktop.silent;
  }

 private:
  std::optional<DesktopCall> call_;
  DesktopSession* desktop_ = nullptr;  // during a call, where the desktop is usable
};

}  // namespace

SwitchBackend& DesktopBackend() { return KeptBackend<X11Switching>(); }

}  // namespace host
