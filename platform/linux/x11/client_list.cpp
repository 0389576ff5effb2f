#include "platform/linux/x11/client_list.h"

#include <cstring>
#include <unordered_set>

#include "platform/linux/x11/window_fields.h"

namespace host {

namespace {

xcb_intern_atom_cookie_t Intern(xcb_connection_t* connection, const char* name) {
  return xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name);
}

xcb_atom_t InternedAtom(DesktopSession& desktop, xcb_intern_atom_cookie_t cookie) {
  Reply reply;
  Collect(desktop, cookie.sequence, reply);
  auto* atom = reply.As<xcb_intern_atom_reply_t>();
  return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The first call selects the root's property changes, before it reads
// anything, and learns the text types that WM_NAME may have.
void Start(DesktopSession& desktop) {
  uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(desktop.connection, desktop.root, XCB_CW_EVENT_MASK, &events);
  auto compoundText = Intern(desktop.connection, "COMPOUND_TEXT");
  auto cString = Intern(desktop.connection, "C_STRING");
  desktop.kept.compoundText = InternedAtom(desktop, compoundText);
  desktop.kept.cString = InternedAtom(desktop, cString);
  desktop.kept.started = true;
}

xcb_window_t CheckedWindow(DesktopSession& desktop, unsigned sequence) {
  Reply reply;
  Collect(desktop, sequence, reply);
  xcb_window_t window = 0;
  auto* property = reply.As<xcb_get_property_reply_t>();
  return property && xcb_ewmh_get_supporting_wm_check_from_reply(&window, property) ? window : 0;
}

std::vector<xcb_window_t> ListedIds(DesktopSession& desktop, unsigned sequence) {
  Reply reply;
  Collect(desktop, sequence, reply);
  xcb_ewmh_get_windows_reply_t clients;
  auto* property = reply.As<xcb_get_property_reply_t>();
  if (!property || !xcb_ewmh_get_client_list_from_reply(&clients, property)) return {};
  return {clients.windows, clients.windows + clients.windows_len};
}

// Takes in a new client list: windows no longer listed are forgotten, new
// ones (and those found gone before, whose ids a new window may reuse)
// are to be fetched whole.
void TakeList(KeptWindows& kept, std::vector<xcb_window_t> ids) {
  std::unordered_set<xcb_window_t> listed(ids.begin(), ids.end());
  std::erase_if(kept.windows, [&](const auto& w) { return !listed.contains(w.first) || w.second.gone; });
  for (xcb_window_t id : ids)
    if (kept.windows.try_emplace(id).second) kept.touched.push_back(id);
  kept.listed = std::move(ids);
  kept.listStale = false;
  kept.entriesStale = true;
}

// Reads the list and the manager's check window, when changes made them
// stale. A manager names a child window of its own on the root, and that
// window names itself: a list left behind by a manager that died fails the
// second half, whose request this sends for the caller to collect (0: none
// sent). `named` becomes the window the root names.
unsigned ReadListAndManager(DesktopSession& desktop, xcb_window_t& named) {
  KeptWindows& kept = desktop.kept;
  if (!kept.listStale && !kept.managerStale) return 0;
  unsigned list = xcb_ewmh_get_client_list_unchecked(&desktop.ewmh, desktop.screenNumber).sequence;
  unsigned rootCheck = 0;
  if (kept.managerStale) rootCheck = xcb_ewmh_get_supporting_wm_check_unchecked(&desktop.ewmh, desktop.root).sequence;
  TakeList(kept, ListedIds(desktop, list));
  if (!rootCheck) return 0;
  named = CheckedWindow(desktop, rootCheck);
  if (!named) return 0;
  // Its destruction tells that the manager is gone.
  uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(desktop.connection, named, XCB_CW_EVENT_MASK, &events);
  return xcb_ewmh_get_supporting_wm_check_unchecked(&desktop.ewmh, named).sequence;
}

void RebuildEntries(KeptWindows& kept) {
  kept.entries.clear();
  kept.entryOf.clear();
  for (xcb_window_t id : kept.listed) {
    const KeptWindow& window = kept.windows[id];
    if (window.gone || kept.entryOf.contains(id)) continue;
    kept.entryOf.emplace(id, kept.entries.size());
    kept.entries.push_back({id, window.control});
  }
  kept.entriesStale = false;
}

// A server that failed to answer: nothing known holds any more.
void Forget(KeptWindows& kept) {
  kept.listed.clear();
  kept.windows.clear();
  kept.touched.clear();
  kept.listStale = kept.managerStale = true;
  kept.managerCheck = 0;
  RebuildEntries(kept);
}

}  // namespace

bool RefreshClients(DesktopSession& desktop) {
  KeptWindows& kept = desktop.kept;
  kept.justCounted = false;
  if (!kept.started) Start(desktop);
  else Sync(desktop);
  ReadEvents(desktop);
  if (desktop.silent) {
    Forget(kept);
    return false;
  }

  xcb_window_t named = kept.managerCheck;
  unsigned confirm = ReadListAndManager(desktop, named);
  // The fields go out along with the confirmation.
  FieldFetch fetch(desktop);
  std::vector<xcb_window_t> touched;
  touched.swap(kept.touched);
  std::unordered_set<xcb_window_t> requested;
  for (xcb_window_t id : touched) {
    auto window = kept.windows.find(id);
    if (window != kept.windows.end() && NeedsFetch(window->second) && requested.insert(id).second) fetch.Request(id);
  }
  if (kept.managerStale) {
    kept.managerCheck = named && CheckedWindow(desktop, confirm) == named ? named : 0;
    kept.managerStale = false;
  }
  if (kept.managerCheck) fetch.Collect();
  if (desktop.silent) {
    Forget(kept);
    return false;
  }
  if (!kept.managerCheck) {  // until an event tells of a manager
    kept.touched.insert(kept.touched.end(), touched.begin(), touched.end());
    kept.entries.clear();
    kept.entryOf.clear();
    kept.entriesStale = true;
    return true;
  }
  if (kept.entriesStale) {
    RebuildEntries(kept);
  } else {
    for (xcb_window_t id : fetch.Windows()) {
      auto entry = kept.entryOf.find(id);
      if (entry != kept.entryOf.end()) kept.entries[entry->second].swctl = kept.windows[id].control;
    }
  }
  return true;
}

const std::vector<SWENTRY>& ClientEntries(const DesktopSession& desktop) { return desktop.kept.entries; }

const SWCNTRL* FindClient(const DesktopSession& desktop, xcb_window_t window) {
  auto entry = desktop.kept.entryOf.find(window);
  return entry == desktop.kept.entryOf.end() ? nullptr : &desktop.kept.entries[entry->second].swctl;
}

}  // namespace host
