// The entries of the client windows of one walk, read as a batch: every
// request is sent before any reply is awaited.
//
// The X server writes every reply on its own, and the cost of a walk is
// mostly the number of replies, so the batch asks for no more than the
// entries need: WM_NAME only of windows without _NET_WM_NAME (a second
// batch, one more round trip, only when such windows exist), and the
// X-Resource pid of every window's client in one request.
#pragma once

#include <xcb/xcb.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/linux/x11/desktop_session.h"
#include "platform/shell.h"

namespace host {

struct ClientWindow {
  xcb_window_t id = 0;
  SWCNTRL control{};  // zero unless fields were asked for
};

class FieldBatch {
 public:
  explicit FieldBatch(DesktopSession& desktop) : desktop_(desktop) {}
  FieldBatch(const FieldBatch&) = delete;
  FieldBatch& operator=(const FieldBatch&) = delete;
  ~FieldBatch();  // discards the replies nobody collected

  // Sends the requests for `window`'s entry; WM_NAME along with them when
  // the window likely lacks _NET_WM_NAME. Once per window.
  void Request(xcb_window_t window, bool withWmName);
  bool Requested(xcb_window_t window) const { return pending_.contains(window); }
  // Sends one X-Resource query for the clients of the windows requested
  // since the last call (pids of windows that name none).
  void RequestOwners();

  // The entries of `windows`, all requested, in that order. A window that
  // went away in between is left out.
  std::vector<ClientWindow> Entries(const std::vector<xcb_window_t>& windows);
  // The windows of the last Entries that had no _NET_WM_NAME.
  const std::vector<xcb_window_t>& Untitled() const { return untitled_; }

 private:
  struct Requests {
    unsigned pid = 0, netName = 0, state = 0;
    unsigned wmName = 0;  // 0 when not sent
  };
  uint32_t ClientBase(xcb_window_t window) const;
  void CollectOwners();
  uint32_t SessionOf(uint32_t pid);

  DesktopSession& desktop_;
  std::unordered_map<xcb_window_t, Requests> pending_;
  std::vector<xcb_window_t> unownedWindows_;  // requested, their client not yet asked
  std::unordered_set<uint32_t> askedClients_;
  std::vector<unsigned> ownerRequests_;
  std::unordered_map<uint32_t, uint32_t> ownerPids_;  // client base -> pid
  std::unordered_map<uint32_t, uint32_t> sessions_;   // pid -> session, for this walk
  std::vector<xcb_window_t> untitled_;
};

}  // namespace host
