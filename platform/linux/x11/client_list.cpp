#include "platform/linux/x11/client_list.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/linux/x11/window_fields.h"

namespace host {

namespace {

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

// Takes in a new client list, read by request `sequence`: windows no longer
// listed are forgotten, new ones (and those found gone before, whose ids a
// new window may reuse) are to be fetched whole. A change told by an event
// the server sent after that read leaves the list stale.
void TakeList(KeptWindows& kept, std::vector<xcb_window_t> ids, uint32_t sequence) {
  std::unordered_set<xcb_window_t> listed(ids.begin(), ids.end());
  std::erase_if(kept.windows, [&](const auto& w) { return !listed.contains(w.first) || w.second.gone; });
  kept.gone.clear();
  for (xcb_window_t id : ids)
    if (kept.windows.try_emplace(id).second) kept.touched.push_back(id);
  kept.listed = std::move(ids);
  kept.listStale = kept.listChangedAt >= sequence;
  kept.entriesStale = true;
}

// The requests for the list and the root's check window (0: not sent).
struct ListRequests {
  unsigned list = 0, rootCheck = 0;
};

// Sends what is stale and not yet asked: the list whenever either is.
ListRequests AskList(DesktopSession& desktop, ListRequests sent = {}) {
  const KeptWindows& kept = desktop.kept;
  if (!kept.listStale && !kept.managerStale) return sent;
  if (!sent.list) sent.list = xcb_ewmh_get_client_list_unchecked(&desktop.ewmh, desktop.screenNumber).sequence;
  if (kept.managerStale && !sent.rootCheck)
    sent.rootCheck = xcb_ewmh_get_supporting_wm_check_unchecked(&desktop.ewmh, desktop.root).sequence;
  return sent;
}

// Reads the list and the manager's check window, when changes made them
// stale; `sent` holds the requests that went out early. A manager names a
// child window of its own on the root, and that window names itself: a list
// left behind by a manager that died fails the second half, whose request
// this sends for the caller to collect (0: none sent). `named` becomes the
// window the root names.
unsigned ReadListAndManager(DesktopSession& desktop, xcb_window_t& named, ListRequests sent) {
  KeptWindows& kept = desktop.kept;
  sent = AskList(desktop, sent);
  if (!sent.list) return 0;
  std::vector<xcb_window_t> ids = ListedIds(desktop, sent.list);
  if (desktop.silent) {  // cut off: still stale
    if (sent.rootCheck) xcb_discard_reply(desktop.connection, sent.rootCheck);
    return 0;
  }
  TakeList(kept, std::move(ids), sent.list);
  if (!sent.rootCheck) return 0;
  kept.managerAskedAt = sent.rootCheck;
  named = CheckedWindow(desktop, sent.rootCheck);
  if (!named) return 0;
  // Its destruction tells that the manager is gone. The mask of a kept
  // window: the window may be one of the listed, whose changes still count.
  xcb_change_window_attributes(desktop.connection, named, XCB_CW_EVENT_MASK, &kWindowEvents);
  return xcb_ewmh_get_supporting_wm_check_unchecked(&desktop.ewmh, named).sequence;
}

void RebuildEntries(KeptWindows& kept) {
  kept.entries.Clear();
  for (xcb_window_t id : kept.listed) {
    const KeptWindow& window = kept.windows[id];
    if (window.gone) continue;
    SWENTRY entry{id, window.control};
    entry.swctl.hwnd = id;  // also when its fields are still to be read
    kept.entries.Add(entry);  // once, should the manager list it twice
  }
  kept.entriesStale = false;
}

// Each of `windows` whose fields were read now has them in its entry.
void TakeFields(KeptWindows& kept, const std::vector<xcb_window_t>& windows) {
  for (xcb_window_t id : windows)
    if (SWENTRY* entry = kept.entries.Find(id)) entry->swctl = kept.windows[id].control;
}

// A window found gone that the manager still lists may have had its id
// given to a new window, which the list does not tell while it is
// unchanged: each such id not yet in `asked` is asked whether it names a
// window again.
void AskReused(DesktopSession& desktop, std::vector<std::pair<xcb_window_t, unsigned>>& asked) {
  for (xcb_window_t id : desktop.kept.gone) {
    if (std::any_of(asked.begin(), asked.end(), [id](const auto& a) { return a.first == id; })) continue;
    asked.emplace_back(id, xcb_get_window_attributes(desktop.connection, id).sequence);
  }
}

// A call cut off by a slow server answers an empty list; what it read is
// kept, and what it did not is fetched by the next call.
bool CutOff(KeptWindows& kept, const std::vector<xcb_window_t>& touched) {
  kept.touched.insert(kept.touched.end(), touched.begin(), touched.end());
  kept.entries.Clear();
  kept.entriesStale = true;
  return false;
}

}  // namespace

bool RefreshClients(DesktopSession& desktop, bool fields) {
  KeptWindows& kept = desktop.kept;
  // What is known to be stale goes out with the call's round trip: on a
  // far link each one counts.
  ListRequests early = AskList(desktop);
  std::vector<std::pair<xcb_window_t, unsigned>> reused;
  AskReused(desktop, reused);
  Sync(desktop);
  ReadEvents(desktop);
  if (desktop.silent) {
    for (unsigned sequence : {early.list, early.rootCheck})
      if (sequence) xcb_discard_reply(desktop.connection, sequence);
    for (auto [id, sequence] : reused) xcb_discard_reply(desktop.connection, sequence);
    return CutOff(kept, {});
  }

  // Those found gone since (their destruction read just now) are asked too.
  AskReused(desktop, reused);

  xcb_window_t named = kept.managerCheck;
  unsigned confirm = ReadListAndManager(desktop, named, early);
  for (auto [id, sequence] : reused) {
    Reply reply;
    Collect(desktop, sequence, reply);
    auto window = kept.windows.find(id);
    if (!reply.data || window == kept.windows.end() || !window->second.gone) continue;
    window->second = KeptWindow{};  // a new window: fetched whole, its events selected
    kept.gone.erase(id);
    kept.touched.push_back(id);
    kept.entriesStale = true;
  }
  // The fields go out along with the confirmation.
  FieldFetch fetch(desktop);
  std::vector<xcb_window_t> touched;
  touched.swap(kept.touched);
  std::unordered_set<xcb_window_t> requested;
  bool watching = false;  // new windows watched, fields left for later
  for (xcb_window_t id : touched) {
    auto window = kept.windows.find(id);
    if (window == kept.windows.end() || !NeedsFetch(window->second) || !requested.insert(id).second) continue;
    if (fields) {
      fetch.Request(id);
    } else if (!window->second.watched) {
      Watch(desktop, id, window->second);
      watching = true;
    }
  }
  if (!fields) {
    // Left to fetch; the errors of those watched tell which are gone.
    kept.touched.insert(kept.touched.end(), touched.begin(), touched.end());
    touched.clear();
  }
  if (kept.managerStale) {
    xcb_window_t confirmed = named ? CheckedWindow(desktop, confirm) : 0;
    if (desktop.silent) return CutOff(kept, touched);
    kept.managerCheck = named && confirmed == named ? named : 0;
    kept.managerStale = kept.managerChangedAt >= kept.managerAskedAt;
  }
  if (kept.managerCheck) fetch.Collect();
  if (watching) {
    Sync(desktop);
    ReadEvents(desktop);
  }
  if (desktop.silent) return CutOff(kept, touched);
  if (!kept.managerCheck) {  // until an event tells of a manager
    kept.touched.insert(kept.touched.end(), touched.begin(), touched.end());
    kept.entries.Clear();
    kept.entriesStale = true;
    return true;
  }
  if (kept.entriesStale) RebuildEntries(kept);
  else TakeFields(kept, fetch.Windows());
  return true;
}

bool CompleteEntries(DesktopSession& desktop) {
  KeptWindows& kept = desktop.kept;
  if (kept.touched.empty() || !kept.managerCheck) return true;
  FieldFetch fetch(desktop);
  std::vector<xcb_window_t> touched;
  touched.swap(kept.touched);
  std::unordered_set<xcb_window_t> requested;
  for (xcb_window_t id : touched) {
    auto window = kept.windows.find(id);
    if (window != kept.windows.end() && NeedsFetch(window->second) && requested.insert(id).second) fetch.Request(id);
  }
  fetch.Collect();
  if (desktop.silent) return CutOff(kept, touched);
  // In place: a window found gone meanwhile keeps its place, as counted.
  TakeFields(kept, fetch.Windows());
  return true;
}

}  // namespace host
