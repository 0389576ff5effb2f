#include "platform/linux/x11/client_list.h"

#include <algorithm>
#include <unordered_set>

namespace host {

namespace {

constexpr uint32_t kMaxClients = 1 << 16;

unsigned RequestManagerCheck(DesktopSession& desktop, xcb_window_t window) {
  return xcb_get_property(desktop.connection, 0, window, desktop.ewmh._NET_SUPPORTING_WM_CHECK,
                          XCB_ATOM_WINDOW, 0, 1).sequence;
}

xcb_window_t CheckedWindow(DesktopSession& desktop, unsigned sequence) {
  Reply reply;
  Collect(desktop, sequence, reply);
  auto* property = reply.As<xcb_get_property_reply_t>();
  if (!property || property->format != 32 || xcb_get_property_value_length(property) < 4) return 0;
  return *static_cast<xcb_window_t*>(xcb_get_property_value(property));
}

// An EWMH window manager names a child window of its own on the root, and
// that window names itself: a list left behind by a manager that died
// fails the second half. The child of the previous call is asked along
// with the root; only a new manager costs a round trip of its own.
bool ManagerRunning(DesktopSession& desktop, unsigned rootCheck, unsigned guessedCheck) {
  xcb_window_t named = CheckedWindow(desktop, rootCheck);
  xcb_window_t guessed = desktop.lastManagerCheck;
  xcb_window_t confirmed = guessedCheck ? CheckedWindow(desktop, guessedCheck) : 0;
  if (named == 0 || named != guessed)
    confirmed = named ? CheckedWindow(desktop, RequestManagerCheck(desktop, named)) : 0;
  desktop.lastManagerCheck = confirmed == named ? named : 0;
  return desktop.lastManagerCheck != 0;
}

std::vector<xcb_window_t> ClientIds(DesktopSession& desktop, unsigned sequence) {
  Reply reply;
  Collect(desktop, sequence, reply);
  auto* property = reply.As<xcb_get_property_reply_t>();
  if (!property || property->format != 32) return {};
  auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(property));
  return {ids, ids + xcb_get_property_value_length(property) / 4};
}

}  // namespace

std::vector<ClientWindow> ReadClientList(DesktopSession& desktop, Fields fields, xcb_window_t one) {
  unsigned listRequest = xcb_get_property(desktop.connection, 0, desktop.root, desktop.ewmh._NET_CLIENT_LIST,
                                          XCB_ATOM_WINDOW, 0, kMaxClients).sequence;
  unsigned rootCheck = RequestManagerCheck(desktop, desktop.root);
  unsigned guessedCheck = desktop.lastManagerCheck ? RequestManagerCheck(desktop, desktop.lastManagerCheck) : 0;

  // The field requests go out with the list request, for the windows the
  // list most likely holds: the one asked for, or those of the last walk
  // (with WM_NAME for those that then had no _NET_WM_NAME). A single
  // window is asked for everything at once: one round trip, always.
  FieldBatch batch(desktop);
  if (fields == Fields::One) batch.Request(one, true);
  if (fields == Fields::All) {
    std::unordered_set<xcb_window_t> untitled(desktop.lastUntitled.begin(), desktop.lastUntitled.end());
    for (xcb_window_t id : desktop.lastClients) batch.Request(id, untitled.contains(id));
  }
  batch.RequestOwners();

  std::vector<xcb_window_t> ids = ClientIds(desktop, listRequest);
  if (!ManagerRunning(desktop, rootCheck, guessedCheck)) ids.clear();
  desktop.lastClients = ids;

  std::vector<ClientWindow> clients;
  if (fields == Fields::None) {
    for (xcb_window_t id : ids) clients.push_back({id, {}});
    return clients;
  }
  if (fields == Fields::One) {
    bool listed = std::find(ids.begin(), ids.end(), one) != ids.end();
    return listed ? batch.Entries({one}) : clients;
  }
  for (xcb_window_t id : ids)
    if (!batch.Requested(id)) batch.Request(id, false);
  batch.RequestOwners();
  clients = batch.Entries(ids);
  desktop.lastUntitled = batch.Untitled();
  return clients;
}

}  // namespace host
