#include "platform/linux/x11/window_fields.h"

#include <unistd.h>
#include <xcb/res.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/terminal/cp866.h"

namespace host {

namespace {

// Enough 32-bit units for 64 characters of UTF-8, and for any sane state list.
constexpr uint32_t kTitleUnits = 64;
constexpr uint32_t kStateUnits = 64;
// Client specs per X-Resource query: far below the longest request a
// server must take.
constexpr std::size_t kSpecsPerQuery = 4096;

unsigned GetProperty(DesktopSession& desktop, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type, uint32_t units) {
  return xcb_get_property(desktop.connection, 0, window, property, type, 0, units).sequence;
}

unsigned GetWmName(DesktopSession& desktop, xcb_window_t window) {
  return GetProperty(desktop, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleUnits);
}

std::string_view Text(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 8) return {};
  return {static_cast<const char*>(xcb_get_property_value(reply)),
          static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  for (char c : latin1) AppendUtf8(out, static_cast<uint8_t>(c));
  return out;
}

// WM_NAME is Latin-1 unless it says it is UTF-8.
std::string WmNameText(const DesktopSession& desktop, const xcb_get_property_reply_t* reply) {
  return reply->type == desktop.ewmh.UTF8_STRING ? std::string(Text(reply)) : Latin1ToUtf8(Text(reply));
}

uint32_t FirstCardinal(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) < 4) return 0;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply));
}

bool HasAtom(const xcb_get_property_reply_t* reply, xcb_atom_t atom) {
  if (!reply || reply->format != 32) return false;
  auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  int count = xcb_get_property_value_length(reply) / 4;
  return std::find(atoms, atoms + count, atom) != atoms + count;
}

// What a window's first replies said.
struct Found {
  xcb_window_t window = 0;
  uint32_t pid = 0;
  bool skipTaskbar = false, skipPager = false;
  std::string title;    // UTF-8
  unsigned wmName = 0;  // still to collect
};

}  // namespace

FieldBatch::~FieldBatch() {
  for (auto& [window, requests] : pending_)
    for (unsigned sequence : {requests.pid, requests.netName, requests.state, requests.wmName})
      if (sequence) xcb_discard_reply(desktop_.connection, sequence);
  for (unsigned sequence : ownerRequests_) xcb_discard_reply(desktop_.connection, sequence);
}

void FieldBatch::Request(xcb_window_t window, bool withWmName) {
  const xcb_ewmh_connection_t& atoms = desktop_.ewmh;
  Requests requests;
  requests.pid = GetProperty(desktop_, window, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 1);
  requests.netName = GetProperty(desktop_, window, atoms._NET_WM_NAME, atoms.UTF8_STRING, kTitleUnits);
  requests.state = GetProperty(desktop_, window, atoms._NET_WM_STATE, XCB_ATOM_ATOM, kStateUnits);
  if (withWmName) requests.wmName = GetWmName(desktop_, window);
  pending_.emplace(window, requests);
  unownedWindows_.push_back(window);
}

// The server names a client by the base of its resource ids: a window id
// without the bits the client chooses.
uint32_t FieldBatch::ClientBase(xcb_window_t window) const {
  return window & ~xcb_get_setup(desktop_.connection)->resource_id_mask;
}

void FieldBatch::RequestOwners() {
  std::vector<xcb_res_client_id_spec_t> specs;
  for (xcb_window_t window : unownedWindows_) {
    uint32_t base = ClientBase(window);
    // Base 0 is the server's own, and named in a query it would mean every client.
    if (base != 0 && askedClients_.insert(base).second)
      specs.push_back({base, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
  }
  unownedWindows_.clear();
  if (!desktop_.hasResourceExtension) return;
  for (std::size_t first = 0; first < specs.size(); first += kSpecsPerQuery) {
    auto count = static_cast<uint32_t>(std::min(kSpecsPerQuery, specs.size() - first));
    ownerRequests_.push_back(xcb_res_query_client_ids(desktop_.connection, count, &specs[first]).sequence);
  }
}

namespace {
// Which client one answer names: every answer leads with its client's id record.
const xcb_res_client_id_spec_t& ClientIdOf(const xcb_res_client_id_value_t* answer) {
  return *reinterpret_cast<const xcb_res_client_id_spec_t*>(answer);
}
}  // namespace

void FieldBatch::CollectOwners() {
  for (unsigned sequence : ownerRequests_) {
    Reply reply;
    Collect(desktop_, sequence, reply);
    auto* ids = reply.As<xcb_res_query_client_ids_reply_t>();
    if (!ids) continue;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids); it.rem; xcb_res_client_id_value_next(&it)) {
      const xcb_res_client_id_spec_t& id = ClientIdOf(it.data);
      if ((id.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
        ownerPids_.emplace(ClientBase(id.client), *xcb_res_client_id_value_value(it.data));
    }
  }
  ownerRequests_.clear();
}

// Windows of one process are many: its session is asked once a walk.
uint32_t FieldBatch::SessionOf(uint32_t pid) {
  if (pid == 0) return 0;
  auto [known, added] = sessions_.emplace(pid, 0);
  if (added) {
    pid_t session = getsid(static_cast<pid_t>(pid));
    known->second = session > 0 ? static_cast<uint32_t>(session) : 0;
  }
  return known->second;
}

std::vector<ClientWindow> FieldBatch::Entries(const std::vector<xcb_window_t>& windows) {
  const xcb_ewmh_connection_t& atoms = desktop_.ewmh;
  std::vector<Found> found;
  found.reserve(windows.size());
  untitled_.clear();
  bool ownersNeeded = false;
  for (xcb_window_t window : windows) {
    auto request = pending_.find(window);
    if (request == pending_.end()) continue;
    Requests requests = request->second;
    pending_.erase(request);
    Reply pid, netName, state;
    Collect(desktop_, requests.pid, pid);
    Collect(desktop_, requests.netName, netName);
    Collect(desktop_, requests.state, state);
    std::string title(Text(netName.As<xcb_get_property_reply_t>()));
    if (!title.empty() && requests.wmName) xcb_discard_reply(desktop_.connection, requests.wmName);
    // Any of them failing means the window went away in between.
    if (!pid.data || !netName.data || !state.data) {
      if (title.empty() && requests.wmName) xcb_discard_reply(desktop_.connection, requests.wmName);
      continue;
    }
    Found entry;
    entry.window = window;
    entry.pid = FirstCardinal(pid.As<xcb_get_property_reply_t>());
    ownersNeeded |= entry.pid == 0;
    auto* stateReply = state.As<xcb_get_property_reply_t>();
    entry.skipTaskbar = HasAtom(stateReply, atoms._NET_WM_STATE_SKIP_TASKBAR);
    entry.skipPager = HasAtom(stateReply, atoms._NET_WM_STATE_SKIP_PAGER);
    if (title.empty()) {
      untitled_.push_back(window);
      entry.wmName = requests.wmName;
    } else {
      entry.title = std::move(title);
    }
    found.push_back(std::move(entry));
  }

  // The second batch: WM_NAME of the windows that lack _NET_WM_NAME and
  // were not asked for it with the first.
  for (Found& entry : found)
    if (entry.title.empty() && !entry.wmName) entry.wmName = GetWmName(desktop_, entry.window);
  if (ownersNeeded) CollectOwners();

  std::vector<ClientWindow> entries;
  entries.reserve(found.size());
  for (Found& entry : found) {
    if (entry.wmName) {
      Reply wmName;
      Collect(desktop_, entry.wmName, wmName);
      if (!wmName.data) continue;  // gone
      entry.title = WmNameText(desktop_, wmName.As<xcb_get_property_reply_t>());
    }
    SWCNTRL control{};
    control.hwnd = entry.window;
    control.idProcess = entry.pid;
    if (control.idProcess == 0) {
      auto owner = ownerPids_.find(ClientBase(entry.window));
      if (owner != ownerPids_.end()) control.idProcess = owner->second;
    }
    control.idSession = SessionOf(control.idProcess);
    control.uchVisibility = entry.skipTaskbar ? SWL_INVISIBLE : SWL_VISIBLE;
    control.fbJump = entry.skipPager ? SWL_NOTJUMPABLE : SWL_JUMPABLE;
    std::string cp866 = Utf8ToCp866(entry.title);
    std::size_t length = std::min(cp866.size(), sizeof control.szSwtitle - 1);
    std::memcpy(control.szSwtitle, cp866.data(), length);
    entries.push_back({entry.window, control});
  }
  return entries;
}

}  // namespace host
