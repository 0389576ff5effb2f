// A client window with a known title for the desktop tests: maps one window
// per title given, prints each window id (decimal) once it is mapped, and
// stays until its standard input closes or it is killed.
//   test_client [--no-pid] [--wm-name-only] [--count N] TITLE...
//   test_client [--map-after MS --run COMMAND] TITLE
//   test_client --append-client-list ID
//   test_client --name-check ID
//   test_client --fake-manager
// --no-pid leaves _NET_WM_PID unset; --wm-name-only sets the title only as
// WM_NAME (Latin-1 STRING); --count N maps N windows per title, "TITLE k".
// --run starts `sh -c COMMAND` as a child before the window is mapped,
// and --map-after maps it MS milliseconds later: a terminal that is slow to
// show its window to the program it runs.
// A line "destroy" on standard input destroys the windows; the client stays
// connected, so that their ids are not given to another client.
// A line "recreate" destroys the windows and makes new ones with the same
// ids, titled "TITLE again", and prints "recreated".
// --fake-manager plays a manager that only names itself: a check window,
// and a _NET_SUPPORTED without the skip states; it lists nothing (see
// --append-client-list), prints the check window's id and stays until
// standard input closes.
// A line "setsid" makes the client start a session of its own and print
// its id (-1 when it cannot).
// --name-check ID makes window ID the manager's check window: the root's
// _NET_SUPPORTING_WM_CHECK names it, and it names itself; and exits.
// --append-client-list adds ID to the root's _NET_CLIENT_LIST, as a manager
// that keeps listing a window that no longer exists leaves it, and exits.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "intern_atom.h"

namespace {

// UTF-8 to Latin-1 where it fits, '?' elsewhere: what old programs put in WM_NAME.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size() && c <= 0xC3) {
      out += static_cast<char>(((c & 0x1F) << 6) | (utf8[++i] & 0x3F));
    } else {
      out += '?';
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool setPid = true, netName = true;
  int count = 1, mapAfterMs = 0;
  const char* run = nullptr;
  std::vector<std::string> titles;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--no-pid") setPid = false;
    else if (arg == "--wm-name-only") netName = false;
    else if (arg == "--count" && i + 1 < argc) count = atoi(argv[++i]);
    else if (arg == "--map-after" && i + 1 < argc) mapAfterMs = atoi(argv[++i]);
    else if (arg == "--run" && i + 1 < argc) run = argv[++i];
    else titles.push_back(arg);
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (argc == 2 && std::string(argv[1]) == "--fake-manager") {
    // A check window that names itself, and the hints it says it supports.
    xcb_window_t check = xcb_generate_id(c);
    xcb_create_window(c, 0, check, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      0, nullptr);
    xcb_atom_t checkAtom = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, checkAtom, XCB_ATOM_WINDOW, 32, 1, &check);
    std::vector<xcb_atom_t> hints;
    for (const char* name : {"_NET_SUPPORTED", "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME",
                             "_NET_WM_STATE", "_NET_ACTIVE_WINDOW"})
      hints.push_back(Atom(c, name));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(hints.size()), hints.data());
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    printf("%u\n", check);
    fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(c);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--name-check") {
    auto id = static_cast<xcb_window_t>(strtoul(argv[2], nullptr, 0));
    xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, check, XCB_ATOM_WINDOW, 32, 1, &id);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, check, XCB_ATOM_WINDOW, 32, 1, &id);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--append-client-list") {
    auto id = static_cast<xcb_window_t>(strtoul(argv[2], nullptr, 0));
    xcb_change_property(c, XCB_PROP_MODE_APPEND, screen->root, Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1, &id);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return 0;
  }
  xcb_atom_t netWmName = Atom(c, "_NET_WM_NAME"), utf8 = Atom(c, "UTF8_STRING"), netWmPid = Atom(c, "_NET_WM_PID");
  auto make = [&](xcb_window_t w, const std::string& title) {
    uint32_t back = screen->white_pixel;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, &back);
    if (netName)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, static_cast<uint32_t>(title.size()),
                          title.data());
    std::string old = netName ? title : Latin1(title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(old.size()), old.data());
    if (setPid) {
      uint32_t pid = static_cast<uint32_t>(getpid());
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
  };
  std::vector<xcb_window_t> windows;
  std::vector<std::string> names;
  for (const std::string& base : titles) {
    for (int k = 1; k <= count; ++k) {
      std::string title = count == 1 ? base : base + " " + std::to_string(k);
      xcb_window_t w = xcb_generate_id(c);
      make(w, title);
      windows.push_back(w);
      names.push_back(title);
    }
  }
  if (run && fork() == 0) {
    execl("/bin/sh", "sh", "-c", run, static_cast<char*>(nullptr));
    _exit(127);
  }
  xcb_flush(c);
  usleep(static_cast<useconds_t>(mapAfterMs) * 1000);
  for (xcb_window_t w : windows) xcb_map_window(c, w);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  for (xcb_window_t w : windows) printf("%u\n", w);
  fflush(stdout);
  // Until stdin closes or the display goes.
  pollfd fds[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) {
      char buffer[64];
      ssize_t got = read(0, buffer, sizeof buffer);
      if (got <= 0) break;
      std::string line(buffer, static_cast<size_t>(got));
      if (line.find("destroy") != std::string::npos) {
        for (xcb_window_t w : windows) xcb_destroy_window(c, w);
        xcb_flush(c);
      }
      if (line.find("recreate") != std::string::npos) {
        // The same ids, freed and taken again: a new window each.
        for (std::size_t k = 0; k < windows.size(); ++k) {
          xcb_destroy_window(c, windows[k]);
          make(windows[k], names[k] + " again");
          xcb_map_window(c, windows[k]);
        }
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        printf("recreated\n");
        fflush(stdout);
      }
      if (line.find("setsid") != std::string::npos) {
        printf("%d\n", static_cast<int>(setsid()));
        fflush(stdout);
      }
    }
    if (fds[1].revents) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) free(e);
      if (xcb_connection_has_error(c)) break;
    }
  }
  xcb_disconnect(c);
  return 0;
}
