// What a desktop backend (X11, Wayland, ...) tells and does for the switch
// list, each in its own protocol. The frame (switch_services.cpp) makes the
// shell's switch list services of it, the same for every desktop: the
// filling of the block, the search for a program's own entry and the grace
// of a new terminal, the reading and writing of an entry's fields. A
// plugin brings its protocol in three steps: a class that implements
// SwitchBackend, DesktopBackend() naming it, and the frame's target
// (tlhost_desktop) among those its archive links.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/linux/desktop/switch_entries.h"
#include "platform/shell.h"

namespace host {

using Clock = std::chrono::steady_clock;

// How much of the list a call needs brought up to date.
enum class ListView {
  kCount,     // which windows are listed; their fields may wait (a count)
  kCounted,   // the view the count just came from, each field read (the filling after it)
  kNow,       // the list and every field now, but the pids that cost a side channel
  kWithPids,  // all of it, the pids included
};

// What a call asks to change of an entry: only what differs from it now.
struct EntryChange {
  bool title = false;  // `newTitle`, CP866
  std::string_view newTitle{};
  bool visibility = false;  // `hidden`
  bool hidden = false;
  bool jump = false;  // `unjumpable`
  bool unjumpable = false;
};

// The windows of a process (the nearest of its ancestors, or of its tmux
// client's, that owns any), as the list shows them now.
struct ProcessWindows {
  std::vector<HSWITCH> windows;  // in list order
  bool young = false;            // a process on the way is younger than the grace of a new terminal
  Clock::time_point graceEnd;    // when that grace ends; now when none is young
};

class SwitchBackend {
 public:
  virtual ~SwitchBackend() = default;

  // One service call runs from StartCall to EndCall, which hold it to its
  // time bound; every other call below is made in between.
  virtual void StartCall() = 0;
  virtual void EndCall() = 0;

  // Brings the list up to date as `view` says; false when the desktop
  // cannot be reached (the entries are then empty).
  virtual bool Refresh(ListView view) = 0;
  // The entries as the last Refresh left them, and the events since.
  virtual const SwitchEntries& Entries() = 0;
  // Waits, keeping the list up to date, until `listed` holds or `until`
  // (or the call's time) passes.
  virtual void AwaitList(Clock::time_point until, const std::function<bool()>& listed) = 0;

  // The entry of this process's own window. `found` gives the windows of
  // its process tree (with `tellYouth`, also whether a process on the way
  // is young where windows are listed at once); they may hold several, or
  // none that is its own: a backend that can tell better says here which.
  virtual HSWITCH OwnWindow(const std::function<ProcessWindows(bool tellYouth)>& found) {
    ProcessWindows windows = found(false);
    return windows.windows.empty() ? 0 : windows.windows.front();
  }

  // Carries out `change` on the listed window `handle`, waiting a while
  // for the desktop to show it; false when it cannot be done.
  virtual bool Change(HSWITCH handle, const EntryChange& change) = 0;
  // Brings the window `handle` to the front; false when it is not listed
  // or the desktop failed.
  virtual bool Activate(HSWITCH handle) = 0;
};

// The backend of the plugin the frame is built into: each plugin defines
// it, once, as KeptBackend<its backend>().
SwitchBackend& DesktopBackend();

template <class Backend>
SwitchBackend& KeptBackend() {
  static auto* backend = new Backend;  // never destroyed: a call may come late in the exit
  return *backend;
}

}  // namespace host
