#include "platform/linux/x11/desktop_session.h"

#include <unistd.h>
#include <xcb/res.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/linux/x11/desktop_call.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

DesktopSession* session = nullptr;

// When a server stopped answering, or could not be reached, it is asked
// again only after a pause that doubles with each failure: a loop of calls
// on a dead display costs almost nothing, and one that comes back is found
// again within seconds. A server that refused us is not asked again, so
// libxcb's report of the refusal reaches standard error once.
class Retry {
 public:
  bool Due() const { return !never_ && Clock::now() >= next_; }
  void Succeeded() { pause_ = kFirstPause; }
  void Failed() {
    next_ = Clock::now() + pause_;
    pause_ = std::min(pause_ * 2, kLongestPause);
  }
  void Never() { never_ = true; }

 private:
  static constexpr std::chrono::milliseconds kFirstPause{250}, kLongestPause{8000};
  Clock::time_point next_{};
  std::chrono::milliseconds pause_ = kFirstPause;
  bool never_ = false;
};

Retry retry;

void Close(DesktopSession* desktop) {
  xcb_ewmh_connection_wipe(&desktop->ewmh);
  xcb_disconnect(desktop->connection);
  delete desktop;
}

// Whether the X resource extension (its version asked along with the
// atoms, its answer already in) names the pids of clients.
bool ResourceExtensionNamesPids(DesktopSession& desktop) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(desktop.connection, &xcb_res_id);
  if (!extension || !extension->present) return false;
  // Client ids (and so pids) came with version 1.2.
  Reply reply;
  Collect(desktop, xcb_res_query_version(desktop.connection, 1, 2).sequence, reply);
  auto* version = reply.As<xcb_res_query_version_reply_t>();
  return version && (version->server_major > 1 ||
                     (version->server_major == 1 && version->server_minor >= 2));
}

DesktopSession* Open(Connect* outcome) {
  int screenNumber = 0;
  xcb_connection_t* connection = ConnectDisplay(&screenNumber, outcome);
  if (!connection) return nullptr;
  WatchSocket(xcb_get_file_descriptor(connection));  // libxcb's reads of the replies below
  auto* desktop = new DesktopSession;
  desktop->connection = connection;
  desktop->screenNumber = screenNumber;
  desktop->owner = getpid();
  xcb_prefetch_extension_data(connection, &xcb_res_id);
  xcb_intern_atom_cookie_t* atoms = xcb_ewmh_init_atoms(connection, &desktop->ewmh);
  // libxcb waits for these answers without end; one bounded round trip
  // first brings them all in, or tells that the server went silent.
  if (!Sync(*desktop)) {
    std::free(atoms);  // their replies go with the connection
    *outcome = Connect::Silent;
    Close(desktop);
    return nullptr;
  }
  if (!xcb_ewmh_init_atoms_replies(&desktop->ewmh, atoms, nullptr) ||
      screenNumber >= desktop->ewmh.nb_screens) {
    Close(desktop);
    return nullptr;
  }
  desktop->root = desktop->ewmh.screens[screenNumber]->root;
  desktop->hasResourceExtension = ResourceExtensionNamesPids(*desktop);
  desktop->clock = xcb_generate_id(connection);
  uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection, 0, desktop->clock, desktop->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  return desktop;
}

void Reopen() {
  if (!retry.Due()) return;
  Connect outcome = Connect::NoDisplay;
  session = Open(&outcome);
  if (session) retry.Succeeded();
  else if (outcome == Connect::Refused) retry.Never();
  else if (outcome != Connect::NoDisplay) retry.Failed();
}

}  // namespace

DesktopSession* CurrentDesktop() {
  if (session && session->owner != getpid()) session = nullptr;  // a forked child: the parent's
  if (session && (session->silent || xcb_connection_has_error(session->connection))) {
    // A broken connection (a server restarted) is opened again at once; a
    // silent one only after a pause.
    if (session->silent) retry.Failed();
    Close(session);
    session = nullptr;
  }
  if (!session) Reopen();
  if (!session || session->silent) return nullptr;
  WatchSocket(xcb_get_file_descriptor(session->connection));
  ReadEvents(*session);
  return session;
}

namespace {

void Route(DesktopSession& desktop, xcb_generic_event_t* event) {
  auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
  if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && change->window == desktop.clock)
    desktop.clockTime = change->time;
  else
    desktop.kept.Take(event, desktop.ewmh, desktop.root);
  std::free(event);
}

}  // namespace

void ReadEvents(DesktopSession& desktop) {
  while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection)) Route(desktop, event);
}

bool AwaitEvent(DesktopSession& desktop) {
  xcb_generic_event_t* event = WaitEvent(desktop.connection);
  if (event) Route(desktop, event);
  return event != nullptr;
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
