#include "platform/linux/x11/desktop_session.h"

#include <unistd.h>
#include <xcb/res.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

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
  WatchSocket(-1);  // before its descriptor is closed, and its number free for another
  xcb_ewmh_connection_wipe(&desktop->ewmh);
  xcb_disconnect(desktop->connection);
  delete desktop;
}

xcb_intern_atom_cookie_t Intern(xcb_connection_t* connection, const char* name) {
  return xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name);
}

xcb_atom_t InternedAtom(DesktopSession& desktop, xcb_intern_atom_cookie_t cookie) {
  Reply reply;
  Collect(desktop, cookie.sequence, reply);
  auto* atom = reply.As<xcb_intern_atom_reply_t>();
  return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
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
  // Everything the start needs goes out at once: on a far link each round
  // trip counts. The root's property changes are selected before anything
  // is read of it.
  xcb_prefetch_extension_data(connection, &xcb_res_id);
  xcb_intern_atom_cookie_t* atoms = xcb_ewmh_init_atoms(connection, &desktop->ewmh);
  auto compoundText = Intern(connection, "COMPOUND_TEXT"), cString = Intern(connection, "C_STRING");
  xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int k = 0; k < screenNumber && screen.rem; ++k) xcb_screen_next(&screen);
  if (screen.rem) xcb_change_window_attributes(connection, screen.data->root, XCB_CW_EVENT_MASK, &kRootEvents);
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
  desktop->kept.compoundText = InternedAtom(*desktop, compoundText);
  desktop->kept.cString = InternedAtom(*desktop, cString);
  // Its answer is in. A server whose extension is older than 1.2 (client
  // ids, and so pids) answers those queries with errors: no pids then.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
  desktop->hasResourceExtension = extension && extension->present;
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
  // In a child that the program forked, the session is its parent's, over
  // a socket the two share: left alone (libxcb's disconnection would shut
  // the socket down for the parent too), and the child's copy closed.
  if (session && session->owner != getpid()) {
    close(xcb_get_file_descriptor(session->connection));
    session = nullptr;
  }
  if (session && session->silent && session->answered) session->silent = false;  // slow: kept
  if (session && (session->silent || xcb_connection_has_error(session->connection))) {
    // A broken connection (a server restarted) is opened again at once; a
    // silent one only after a pause.
    if (session->silent) retry.Failed();
    Close(session);
    session = nullptr;
  }
  if (session) session->answered = false;
  else Reopen();  // what the opening reads counts as this call's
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
  switch (WaitReply(desktop.connection, sequence, &reply.data, &reply.error)) {
    case Wait::Answered: desktop.answered = true; break;
    case Wait::Silent: desktop.silent = true; break;
    case Wait::Gone: break;
  }
}

bool Sync(DesktopSession& desktop) {
  Reply reply;
  Collect(desktop, xcb_get_input_focus(desktop.connection).sequence, reply);
  return reply.data != nullptr;
}

}  // namespace host
