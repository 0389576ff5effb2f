#include "platform/linux/x11/window_fields.h"

#include <unistd.h>
#include <xcb/res.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/desktop/switch_entries.h"
#include "platform/linux/process/process_tree.h"
#include "platform/linux/x11/window_name_text.h"

namespace host {

namespace {

// Enough 32-bit units for 64 characters of UTF-8 (or of escape-laden
// compound text), and for any sane state list.
constexpr uint32_t kTitleUnits = 128;
constexpr uint32_t kStateUnits = 64;
// Client specs per X-Resource query: far below the longest request a
// server must take.
constexpr std::size_t kSpecsPerQuery = 4096;

unsigned GetProperty(DesktopSession& desktop, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                     uint32_t units) {
  return xcb_get_property(desktop.connection, 0, window, property, type, 0, units).sequence;
}

unsigned GetWmName(DesktopSession& desktop, xcb_window_t window) {
  return GetProperty(desktop, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleUnits);
}

NameType TypeOf(const DesktopSession& desktop, xcb_atom_t type) {
  if (type == desktop.ewmh.UTF8_STRING) return NameType::Utf8;
  if (type == desktop.kept.compoundText) return NameType::CompoundText;
  if (type == desktop.kept.cString) return NameType::CString;
  return NameType::Latin1;  // STRING, and what a program made up
}

// WM_NAME has no EWMH reader: any type, in bytes.
std::string WmNameText(const DesktopSession& desktop, xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 8) return {};
  std::string_view bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  return NameTextToUtf8(bytes, TypeOf(desktop, reply->type));
}

std::string NetNameText(DesktopSession& desktop, xcb_get_property_reply_t* reply) {
  xcb_ewmh_get_utf8_strings_reply_t name;
  // On success the reader points into the reply, which stays ours to free.
  if (!reply || !xcb_ewmh_get_wm_name_from_reply(&desktop.ewmh, &name, reply)) return {};
  return {name.strings, name.strings_len};
}

bool HasState(xcb_ewmh_get_atoms_reply_t& states, xcb_atom_t state) {
  return std::find(states.atoms, states.atoms + states.atoms_len, state) != states.atoms + states.atoms_len;
}

// The server names a client by the base of its resource ids: a window id
// without the bits the client chooses.
uint32_t ClientBase(const DesktopSession& desktop, xcb_window_t window) {
  return window & ~xcb_get_setup(desktop.connection)->resource_id_mask;
}

// Which client one answer names: every answer leads with its client's id record.
const xcb_res_client_id_spec_t& ClientIdOf(const xcb_res_client_id_value_t* answer) {
  return *reinterpret_cast<const xcb_res_client_id_spec_t*>(answer);
}

SWCNTRL MakeEntry(xcb_window_t window, const KeptWindow& kept, std::unordered_map<uint32_t, uint32_t>& sessions) {
  const uint32_t pid = kept.netPid ? kept.netPid : kept.ownerPid;
  // Windows of one process are many: its session is asked once a fetch.
  auto [session, added] = sessions.try_emplace(pid, 0);
  if (added) session->second = SessionOf(pid);
  return ControlOf({.window = window,
                    .pid = pid,
                    .session = session->second,
                    .title = kept.netName.empty() ? kept.wmName : kept.netName,
                    .hidden = kept.skipTaskbar,
                    .unjumpable = kept.skipPager});
}

}  // namespace

void Watch(DesktopSession& desktop, xcb_window_t id, KeptWindow& window) {
  if (window.watched) return;
  xcb_change_window_attributes(desktop.connection, id, XCB_CW_EVENT_MASK, &kWindowEvents);
  window.watched = true;
}

bool NeedsFetch(const KeptWindow& window) {
  if (window.gone) return false;
  if (window.entryStale) return true;  // a fetch cut off before the entry was made
  bool wmNameMatters = window.netName.empty() || (window.stale & kNetNameField);
  return (window.stale & ~kWmNameField) || ((window.stale & kWmNameField) && wmNameMatters);
}

FieldFetch::~FieldFetch() {
  for (const Pending& pending : pending_)
    for (unsigned sequence : {pending.pid, pending.netName, pending.wmName, pending.state})
      if (sequence) xcb_discard_reply(desktop_.connection, sequence);
  for (unsigned sequence : ownerRequests_) xcb_discard_reply(desktop_.connection, sequence);
}

void FieldFetch::Request(xcb_window_t window) {
  KeptWindow& kept = desktop_.kept.windows[window];
  const xcb_ewmh_connection_t& atoms = desktop_.ewmh;
  Watch(desktop_, window, kept);
  Pending pending{window};
  if (kept.stale & kPidField) pending.pid = GetProperty(desktop_, window, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 1);
  if (kept.stale & kNetNameField)
    pending.netName = GetProperty(desktop_, window, atoms._NET_WM_NAME, atoms.UTF8_STRING, kTitleUnits);
  // WM_NAME matters only without _NET_WM_NAME; asked at once when the
  // window is known to lack it, else after the first replies, if needed.
  bool lacksNetName = !(kept.stale & kNetNameField) && kept.netName.empty();
  if ((kept.stale & kWmNameField) && lacksNetName) pending.wmName = GetWmName(desktop_, window);
  if (kept.stale & kStateField)
    pending.state = GetProperty(desktop_, window, atoms._NET_WM_STATE, XCB_ATOM_ATOM, kStateUnits);
  pending_.push_back(pending);
  windows_.push_back(window);
}

void FieldFetch::RequestOwners(const std::vector<xcb_window_t>& windows) {
  std::vector<xcb_res_client_id_spec_t> specs;
  std::unordered_set<uint32_t> asked;
  for (xcb_window_t window : windows) {
    uint32_t base = ClientBase(desktop_, window);
    // Base 0 is the server's own, and named in a query it would mean every client.
    if (base != 0 && asked.insert(base).second) specs.push_back({base, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
  }
  if (!desktop_.hasResourceExtension) return;
  for (std::size_t first = 0; first < specs.size(); first += kSpecsPerQuery) {
    auto count = static_cast<uint32_t>(std::min(kSpecsPerQuery, specs.size() - first));
    ownerRequests_.push_back(xcb_res_query_client_ids(desktop_.connection, count, &specs[first]).sequence);
  }
}

void FieldFetch::CollectOwners() {
  std::unordered_map<uint32_t, uint32_t> pids;  // client base -> pid
  for (unsigned sequence : ownerRequests_) {
    Reply reply;
    host::Collect(desktop_, sequence, reply);
    if (desktop_.silent) return;
    auto* ids = reply.As<xcb_res_query_client_ids_reply_t>();
    if (!ids) continue;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids); it.rem; xcb_res_client_id_value_next(&it)) {
      const xcb_res_client_id_spec_t& id = ClientIdOf(it.data);
      if ((id.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
        pids.emplace(ClientBase(desktop_, id.client), *xcb_res_client_id_value_value(it.data));
    }
  }
  ownerRequests_.clear();
  for (xcb_window_t window : windows_) {
    KeptWindow& kept = desktop_.kept.windows[window];
    if (kept.ownerAsked) continue;
    kept.ownerAsked = true;
    auto found = pids.find(ClientBase(desktop_, window));
    kept.ownerPid = found == pids.end() ? 0 : found->second;
  }
}

// The replies of the first batch. False when the window went away.
bool FieldFetch::CollectFirst(Pending& pending, KeptWindow& kept) {
  bool exists = true;
  kept.entryStale = true;
  auto take = [&](unsigned& sequence, auto use) {
    if (!sequence) return;
    Reply reply;
    host::Collect(desktop_, sequence, reply);
    sequence = 0;
    if (!reply.data) exists = false;  // an error: the window is gone
    else if (exists) use(reply.As<xcb_get_property_reply_t>());
  };
  take(pending.pid, [&](xcb_get_property_reply_t* reply) {
    if (!xcb_ewmh_get_wm_pid_from_reply(&kept.netPid, reply)) kept.netPid = 0;
    kept.stale &= ~kPidField;
  });
  take(pending.netName, [&](xcb_get_property_reply_t* reply) {
    kept.netName = NetNameText(desktop_, reply);
    kept.stale &= ~kNetNameField;
  });
  take(pending.wmName, [&](xcb_get_property_reply_t* reply) {
    kept.wmName = WmNameText(desktop_, reply);
    kept.stale &= ~kWmNameField;
  });
  take(pending.state, [&](xcb_get_property_reply_t* reply) {
    xcb_ewmh_get_atoms_reply_t states;
    bool has = xcb_ewmh_get_wm_state_from_reply(&states, reply);
    kept.skipTaskbar = has && HasState(states, desktop_.ewmh._NET_WM_STATE_SKIP_TASKBAR);
    kept.skipPager = has && HasState(states, desktop_.ewmh._NET_WM_STATE_SKIP_PAGER);
    kept.stale &= ~kStateField;
  });
  return exists;
}

void FieldFetch::Collect() {
  std::vector<xcb_window_t> unowned;
  for (xcb_window_t window : windows_) {
    const KeptWindow& kept = desktop_.kept.windows[window];
    bool mayLackPid = (kept.stale & kPidField) || kept.netPid == 0;
    if (!kept.ownerAsked && mayLackPid) unowned.push_back(window);
  }
  RequestOwners(unowned);

  bool ownersNeeded = false;
  for (Pending& pending : pending_) {
    KeptWindow& kept = desktop_.kept.windows[pending.window];
    if (!CollectFirst(pending, kept)) desktop_.kept.MarkGone(pending.window);
    if (desktop_.silent) return;
    if (kept.gone) continue;
    ownersNeeded |= kept.netPid == 0 && !kept.ownerAsked;
    // The second batch: WM_NAME of those that turned out to lack _NET_WM_NAME.
    if (kept.netName.empty() && (kept.stale & kWmNameField)) pending.wmName = GetWmName(desktop_, pending.window);
  }
  if (ownersNeeded) CollectOwners();
  if (desktop_.silent) return;
  std::unordered_map<uint32_t, uint32_t> sessions;  // pid -> session
  for (Pending& pending : pending_) {
    KeptWindow& kept = desktop_.kept.windows[pending.window];
    if (pending.wmName && !CollectFirst(pending, kept)) desktop_.kept.MarkGone(pending.window);
    if (desktop_.silent) return;
    if (kept.gone) continue;
    kept.control = MakeEntry(pending.window, kept, sessions);
    kept.entryStale = false;
  }
  pending_.clear();
}

}  // namespace host
