#include "platform/linux/shell/client_list.h"

#include <algorithm>
#include <unordered_map>

#include "platform/linux/shell/window_fields.h"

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
  // list most likely holds: the one asked for, or those of the last walk.
  std::unordered_map<xcb_window_t, FieldRequests> pending;
  if (fields == Fields::One) pending.emplace(one, RequestFields(desktop, one));
  if (fields == Fields::All)
    for (xcb_window_t id : desktop.lastClients) pending.emplace(id, RequestFields(desktop, id));

  std::vector<xcb_window_t> ids = ClientIds(desktop, listRequest);
  if (!ManagerRunning(desktop, rootCheck, guessedCheck)) ids.clear();
  desktop.lastClients = ids;

  if (fields == Fields::All)
    for (xcb_window_t id : ids)
      if (!pending.contains(id)) pending.emplace(id, RequestFields(desktop, id));

  std::vector<ClientWindow> clients;
  for (xcb_window_t id : ids) {
    if (fields == Fields::One && id != one) continue;
    ClientWindow client{id, {}};
    auto request = pending.find(id);
    bool alive = fields == Fields::None;
    if (request != pending.end()) {
      alive = CollectFields(desktop, request->second, client.control);
      pending.erase(request);
    }
    if (alive) clients.push_back(client);
  }
  for (auto& [id, request] : pending) DiscardFields(desktop, request);
  return clients;
}

}  // namespace host
