// What the process knows of the desktop's client windows between calls.
//
// The server tells every change: the root's property changes (the client
// list, the manager's check window) and each listed window's property and
// structure changes (its name, pid and state, its destruction) are
// selected, and each event marks what it changed as stale. A call makes one
// round trip, so that every change made before it has arrived, and fetches
// again only what is stale.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/linux/desktop/switch_entries.h"
#include "platform/shell.h"

namespace host {

// The properties of a window that make its entry, as bits.
enum WindowField : uint8_t {
  kPidField = 1,      // _NET_WM_PID
  kNetNameField = 2,  // _NET_WM_NAME
  kWmNameField = 4,   // WM_NAME, read only when _NET_WM_NAME is missing
  kStateField = 8,    // _NET_WM_STATE
  kEveryField = kPidField | kNetNameField | kWmNameField | kStateField,
};

struct KeptWindow {
  uint8_t stale = kEveryField;
  bool watched = false;  // its events are selected
  bool gone = false;     // destroyed, though the manager may still list it
  uint32_t netPid = 0;   // 0 when unset
  uint32_t ownerPid = 0; // the X resource extension's, 0 when not asked or unknown
  bool ownerAsked = false;
  std::string netName, wmName;  // UTF-8; netName empty when missing
  bool skipTaskbar = false, skipPager = false;
  SWCNTRL control{};  // its entry, made from the fields above
  bool entryStale = true;  // fields read since it was made
};

// The events selected on the root, and on each kept window and the
// manager's check window: one mask for all, so that selecting it again for
// another reason never drops what the first needed.
constexpr uint32_t kRootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr uint32_t kWindowEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

struct KeptWindows {
  bool listStale = true;     // _NET_CLIENT_LIST changed
  bool managerStale = true;  // _NET_SUPPORTING_WM_CHECK changed, or its window died
  xcb_window_t managerCheck = 0;  // the running manager's check window, 0 when none
  // The sequence numbers of the last events that made the list and the
  // manager stale, and of the last read of the root's check window: a read
  // older than a change leaves it stale.
  uint32_t listChangedAt = 0, managerChangedAt = 0, managerAskedAt = 0;
  xcb_atom_t compoundText = 0, cString = 0;
  std::vector<xcb_window_t> listed;  // as the manager lists them
  std::unordered_map<xcb_window_t, KeptWindow> windows;
  // The ids of those found gone, which the manager may still list.
  std::unordered_set<xcb_window_t> gone;
  // The windows a change may have left something to fetch of, so that a
  // call without changes looks at none of them.
  std::vector<xcb_window_t> touched;
  // The entries of the listed windows that exist, in list order; rebuilt
  // when anything changed.
  bool entriesStale = true;
  SwitchEntries entries;

  // Takes in one event of the root's or of a kept window's: marks what it
  // changed as stale. Other events are left alone.
  void Take(const xcb_generic_event_t* event, const xcb_ewmh_connection_t& atoms, xcb_window_t root);

  // Marks the kept window `id` gone.
  void MarkGone(xcb_window_t id) {
    windows[id].gone = true;
    gone.insert(id);
  }
};

}  // namespace host
