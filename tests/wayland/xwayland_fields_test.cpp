// Which X window each of KWin's Xwayland windows is, and what it takes from
// it, without a compositor or an X server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/codepage/cp866.h"
#include "platform/linux/wayland/xwayland_windows.h"

namespace {

using host::DesktopSession;
using host::Toplevel;

// The desktop owns the new entry, so the pointer returned lasts as long as the desktop does, and
// later calls that grow the list do not move the object. An empty title or a pid of 0 marks the
// field that is still to be found.
Toplevel* Listed(DesktopSession& desktop, const std::string& title, uint32_t pid) {
  auto toplevel = std::make_unique<Toplevel>();
  toplevel->desktop = &desktop;
  toplevel->title = title;
  toplevel->pid = pid;
  desktop.toplevels.push_back(std::move(toplevel));
  return desktop.toplevels.back().get();
}

// An entry as the X11 plugin gives it: the title in code page 866.
SWENTRY XWindow(HWND window, uint32_t pid, const std::string& utf8Title) {
  SWENTRY entry{};
  entry.hswitch = window;
  entry.swctl.hwnd = window;
  entry.swctl.idProcess = pid;
  std::string title = host::Utf8ToCp866(utf8Title);
  // The entry starts out all zero and the copy stops one byte short of the field, so even a title
  // that is too long ends in a NUL.
  std::memcpy(entry.swctl.szSwtitle, title.data(), std::min(title.size(), sizeof entry.swctl.szSwtitle - 1));
  return entry;
}

TEST(XwaylandFields, AWindowWithoutATitleTakesThatOfTheXWindowOfItsPid) {
  DesktopSession desktop;
  Toplevel* xterm = Listed(desktop, "", 100);
  // The X window of another pid comes first, so taking the first one, whatever its pid, would give
  // "other".
  host::TakeXwaylandFields({xterm}, {XWindow(7, 99, "other"), XWindow(8, 100, "Привет xterm")});
  EXPECT_EQ(xterm->title, "Привет xterm");
  EXPECT_EQ(xterm->pid, 100u);
}

TEST(XwaylandFields, AWindowWithoutAPidTakesThatOfTheXWindowOfItsTitle) {
  DesktopSession desktop;
  Toplevel* xeyes = Listed(desktop, "xeyes", 0);
  host::TakeXwaylandFields({xeyes}, {XWindow(7, 200, "xclock"), XWindow(8, 201, "xeyes")});
  EXPECT_EQ(xeyes->pid, 201u);
}

TEST(XwaylandFields, EachXWindowServesOneWindow) {
  DesktopSession desktop;
  Toplevel* first = Listed(desktop, "xeyes", 0);
  Toplevel* second = Listed(desktop, "xeyes", 0);
  // Either order will do. Were one X window to serve both, the sum would be 602 or 604 and not
  // 603.
  host::TakeXwaylandFields({first, second}, {XWindow(7, 301, "xeyes"), XWindow(8, 302, "xeyes")});
  EXPECT_EQ(first->pid + second->pid, 301u + 302u);
  EXPECT_NE(first->pid, second->pid);
}

TEST(XwaylandFields, NoXWindowOfTheSameTitleOrPidGivesNothing) {
  struct Case {
    std::string title;
    uint32_t pid;
  } cases[] = {{"lonely", 0}, {"", 400}, {"", 0}};
  for (const Case& c : cases) {
    DesktopSession desktop;
    Toplevel* window = Listed(desktop, c.title, c.pid);
    // The second X window has no title either: for the case of an empty title and pid 0, two empty
    // titles must not count as a match, or the window would get pid 402.
    host::TakeXwaylandFields({window}, {XWindow(7, 401, "other"), XWindow(8, 402, "")});
    EXPECT_EQ(window->title, c.title);
    EXPECT_EQ(window->pid, c.pid);
  }
}

}  // namespace
