// The least window manager the switch list needs, for the benchmark's
// largest desktops (openbox takes minutes to manage thousands of windows):
// it maps every window that asks, lists the mapped ones in
// _NET_CLIENT_LIST in the order they came, and names itself through
// _NET_SUPPORTING_WM_CHECK. No frames, focus or desktops.
//   list_manager    (on $DISPLAY, until killed or the display goes)
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../tests/support/intern_atom.h"

// Claims the root window's substructure events, publishes the identifying properties and an empty
// list, then answers events until the connection fails. A map request maps the window and appends
// it to the list, while an unmap or destroy takes it out. The vector of listed windows mirrors the
// root property, so both change together. Exit code 2 means no connection, 1 that the root was
// already claimed.
int main() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_atom_t clientList = Atom(c, "_NET_CLIENT_LIST"), check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  xcb_atom_t netWmName = Atom(c, "_NET_WM_NAME"), utf8 = Atom(c, "UTF8_STRING");

  uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // The server grants substructure redirection on a window to one client at a time, so the checked
  // request waits here for a refusal before any property is touched.
  if (xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &redirect))) {
    fprintf(stderr, "list_manager: another window manager runs\n");
    return 1;
  }
  xcb_window_t self = xcb_generate_id(c);
  xcb_create_window(c, 0, self, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const char name[] = "list manager";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, self, netWmName, utf8, 8, sizeof name - 1, name);
  // The window names itself too, so a client following the root's property can tell a live manager
  // from a stale value.
  for (xcb_window_t w : {self, root}) xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, check, XCB_ATOM_WINDOW, 32, 1, &self);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, clientList, XCB_ATOM_WINDOW, 32, 0, nullptr);
  xcb_flush(c);

  std::vector<xcb_window_t> listed;
  // A destroyed window that was mapped reports an unmap first, so the second call finds nothing
  // and leaves the property alone.
  auto forget = [&](xcb_window_t window) {
    auto at = std::find(listed.begin(), listed.end(), window);
    if (at == listed.end()) return;
    listed.erase(at);
    // X cannot delete one element of a property, so the remainder is rewritten: A, B, C without B
    // becomes A, C.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, clientList, XCB_ATOM_WINDOW, 32,
                        static_cast<uint32_t>(listed.size()), listed.data());
  };
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    // The top bit only marks events sent by another client.
    switch (event->response_type & 0x7F) {
      case XCB_MAP_REQUEST: {
        xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
        xcb_map_window(c, window);
        if (std::find(listed.begin(), listed.end(), window) == listed.end()) {
          listed.push_back(window);
          xcb_change_property(c, XCB_PROP_MODE_APPEND, root, clientList, XCB_ATOM_WINDOW, 32, 1, &window);
        }
        break;
      }
      case XCB_CONFIGURE_REQUEST: {
        auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
        uint32_t values[] = {static_cast<uint32_t>(request->x), static_cast<uint32_t>(request->y), request->width,
                             request->height};
        // Fields the client left out arrive holding the current geometry, so passing all four on
        // is harmless.
        xcb_configure_window(c, request->window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        break;
      }
      case XCB_UNMAP_NOTIFY: forget(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window); break;
      case XCB_DESTROY_NOTIFY: forget(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window); break;
      default: break;
    }
    free(event);
    // Waiting for an event does not send buffered requests.
    xcb_flush(c);
  }
  xcb_disconnect(c);
  return 0;
}
