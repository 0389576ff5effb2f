#include "platform/linux/x11/desktop_session.h"

#include <unistd.h>
#include <xcb/res.h>

#include <cstdlib>

#include "platform/linux/x11/client_list.h"

namespace host {

namespace {

DesktopSession* session = nullptr;
bool givenUp = false;

void Close(DesktopSession* desktop) {
  xcb_ewmh_connection_wipe(&desktop->ewmh);
  xcb_disconnect(desktop->connection);
  delete desktop;
}

bool ResourceExtensionNamesPids(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
  if (!extension || !extension->present) return false;
  // Client ids (and so pids) came with version 1.2.
  auto cookie = xcb_res_query_version(connection, 1, 2);
  xcb_res_query_version_reply_t* version = xcb_res_query_version_reply(connection, cookie, nullptr);
  bool ok = version && (version->server_major > 1 ||
                        (version->server_major == 1 && version->server_minor >= 2));
  std::free(version);
  return ok;
}

DesktopSession* Open() {
  int screenNumber = 0;
  xcb_connection_t* connection = ConnectDisplay(&screenNumber);
  if (!connection) return nullptr;
  auto* desktop = new DesktopSession;
  desktop->connection = connection;
  desktop->screenNumber = screenNumber;
  desktop->owner = getpid();
  xcb_prefetch_extension_data(connection, &xcb_res_id);
  xcb_intern_atom_cookie_t* atoms = xcb_ewmh_init_atoms(connection, &desktop->ewmh);
  if (!xcb_ewmh_init_atoms_replies(&desktop->ewmh, atoms, nullptr) ||
      screenNumber >= desktop->ewmh.nb_screens) {
    Close(desktop);
    return nullptr;
  }
  desktop->root = desktop->ewmh.screens[screenNumber]->root;
  desktop->hasResourceExtension = ResourceExtensionNamesPids(connection);
  desktop->clock = xcb_generate_id(connection);
  uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection, 0, desktop->clock, desktop->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  return desktop;
}

}  // namespace

DesktopSession* CurrentDesktop() {
  if (session && session->owner != getpid()) session = nullptr;  // a forked child: the parent's
  if (session && (session->silent || xcb_connection_has_error(session->connection))) {
    givenUp = session->silent;
    Close(session);
    session = nullptr;
  }
  if (!session && !givenUp) session = Open();
  if (!session) return nullptr;
  while (xcb_generic_event_t* event = xcb_poll_for_event(session->connection)) {
    NoteEvent(*session, event);
    std::free(event);
  }
  return session;
}

Reply::~Reply() {
  std::free(data);
  std::free(error);
}

void Collect(DesktopSession& desktop, unsigned sequence, Reply& reply) {
  if (desktop.silent) {
    xcb_discard_reply(desktop.connection, sequence);
    return;
  }
  if (WaitReply(desktop.connection, sequence, &reply.data, &reply.error) == Wait::Silent)
    desktop.silent = true;
}

bool Sync(DesktopSession& desktop) {
  Reply reply;
  Collect(desktop, xcb_get_input_focus(desktop.connection).sequence, reply);
  return reply.data != nullptr;
}

}  // namespace host
