/*
 * Turns the X server's events into stale marks and fetches nothing itself. A change on the root
 * marks the client list or the manager; a change on a kept window marks the fields to read again
 * and queues its id in touched. A destroyed window keeps its record, marked gone, and the built
 * entries become stale.
 */
#include "platform/linux/x11/kept_windows.h"

namespace host {

void KeptWindows::Take(const xcb_generic_event_t* event, const xcb_ewmh_connection_t& atoms, xcb_window_t root) {
  // The top bit only says that a client sent the event, so it is masked off before the type is
  // compared.
  switch (event->response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
      auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (change->window == root) {
        if (change->atom == atoms._NET_CLIENT_LIST) {
          listStale = true;
          listChangedAt = event->full_sequence;
        }
        if (change->atom == atoms._NET_SUPPORTING_WM_CHECK) {
          managerStale = true;
          managerChangedAt = event->full_sequence;
        }
        return;
      }
      auto window = windows.find(change->window);
      if (window == windows.end()) return;
      uint8_t before = window->second.stale;
      if (change->atom == atoms._NET_WM_PID) window->second.stale |= kPidField;
      // Removing _NET_WM_NAME brings WM_NAME into use, so both are fetched again.
      if (change->atom == atoms._NET_WM_NAME) window->second.stale |= kNetNameField | kWmNameField;
      if (change->atom == XCB_ATOM_WM_NAME) window->second.stale |= kWmNameField;
      if (change->atom == atoms._NET_WM_STATE) window->second.stale |= kStateField;
      // A further change to a field still stale adds no bit, so it does not queue the id again.
      if (window->second.stale != before) touched.push_back(change->window);
      return;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      if (destroyed->window == managerCheck) {
        managerStale = true;
        managerChangedAt = event->full_sequence;
      }
      auto window = windows.find(destroyed->window);
      if (window != windows.end() && !window->second.gone) {
        MarkGone(window->first);
        entriesStale = true;
      }
      return;
    }
    case 0: {  // an error: of the selection of a window's events, when it names a window gone
      auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
      auto window = error->error_code == XCB_WINDOW ? windows.find(error->resource_id) : windows.end();
      if (window != windows.end() && !window->second.gone) {
        MarkGone(window->first);
        entriesStale = true;
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace host
