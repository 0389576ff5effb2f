// Fetching the stale properties of kept windows as one batch: every
// request is sent before any reply is awaited, so ten windows or two
// thousand cost the same round trips: one, and a second only for windows
// found without _NET_WM_NAME (their WM_NAME). Windows fetched for the first
// time also have their clients' pids asked of the X resource extension, in
// one request of the first batch, for those that set no _NET_WM_PID.
#pragma once

#include <xcb/xcb.h>

#include <vector>

#include "platform/linux/x11/desktop_session.h"

namespace host {

// Selects the events of the kept `window` (id `id`), once: any change after
// that is told. A window that no longer exists answers with an error, which
// marks it gone (KeptWindows::Take).
void Watch(DesktopSession& desktop, xcb_window_t id, KeptWindow& window);

// Whether a change left something of `window`'s entry to fetch: WM_NAME
// counts only without _NET_WM_NAME.
bool NeedsFetch(const KeptWindow& window);

class FieldFetch {
 public:
  explicit FieldFetch(DesktopSession& desktop) : desktop_(desktop) {}
  FieldFetch(const FieldFetch&) = delete;
  FieldFetch& operator=(const FieldFetch&) = delete;
  ~FieldFetch();  // discards the replies nobody collected

  // Sends the requests for the stale fields of the kept `window`; a window
  // not yet watched has its events selected first, so that any change
  // after the read is told.
  void Request(xcb_window_t window);
  // Collects every reply and remakes the windows' entries. A window that
  // went away is marked gone; a server that failed to answer marks the
  // session silent.
  void Collect();
  // The windows requested, in order.
  const std::vector<xcb_window_t>& Windows() const { return windows_; }

 private:
  struct Pending {
    xcb_window_t window;
    unsigned pid = 0, netName = 0, wmName = 0, state = 0;  // 0: not sent
  };
  bool CollectFirst(Pending& pending, KeptWindow& kept);
  void RequestOwners(const std::vector<xcb_window_t>& windows);
  void CollectOwners();

  DesktopSession& desktop_;
  std::vector<xcb_window_t> windows_;
  std::vector<Pending> pending_;
  std::vector<unsigned> ownerRequests_;
};

}  // namespace host
