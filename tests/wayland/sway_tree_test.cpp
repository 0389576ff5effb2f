// Process ids taken from sway's tree: which window of the tree each listed
// window is, without a compositor.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/codepage/utf8.h"
#include "platform/linux/wayland/sway_ipc.h"

namespace {

using host::DesktopSession;
using host::Toplevel;

// A window as wlroots' list names it (the handle pointer only marks it as
// one of that list's; it is never used).
Toplevel* Listed(DesktopSession& desktop, const std::string& appId, const std::string& title, uint32_t pid = 0) {
  auto toplevel = std::make_unique<Toplevel>();
  toplevel->wlr = reinterpret_cast<zwlr_foreign_toplevel_handle_v1*>(toplevel.get());
  toplevel->appId = appId;
  toplevel->title = title;
  toplevel->pid = pid;
  desktop.toplevels.push_back(std::move(toplevel));
  return desktop.toplevels.back().get();
}

const char kTree[] = R"({"type": "root", "nodes": [{"type": "output", "nodes": [{"type": "workspace",
  "nodes": [{"name": "shell", "app_id": "foot", "pid": 101, "nodes": []},
            {"name": "shell", "app_id": "foot", "pid": 102, "nodes": []},
            {"name": "Привет", "app_id": "tl", "pid": 103, "nodes": []}],
  "floating_nodes": [{"name": "xterm", "app_id": null, "pid": 104,
                      "window_properties": {"class": "XTerm"}, "nodes": []}]}]}]})";

TEST(SwayTree, EachWindowTakesThePidOfTheTreesWindowOfItsAppIdAndTitle) {
  DesktopSession desktop;
  Toplevel* hello = Listed(desktop, "tl", "Привет");
  Toplevel* xterm = Listed(desktop, "XTerm", "xterm");  // Xwayland: the list names its class
  Toplevel* gone = Listed(desktop, "tl", "not in the tree");
  host::TakeTreePids(desktop, {hello, xterm, gone}, kTree);
  EXPECT_EQ(hello->pid, 103u);
  EXPECT_EQ(xterm->pid, 104u);
  EXPECT_EQ(gone->pid, 0u);
}

TEST(SwayTree, WindowsOfOneAppIdAndTitleTakeThePidsTheKnownOnesLeave) {
  DesktopSession desktop;
  Listed(desktop, "foot", "shell", 101);  // known from an earlier call
  Toplevel* second = Listed(desktop, "foot", "shell");
  host::TakeTreePids(desktop, {second}, kTree);
  EXPECT_EQ(second->pid, 102u);

  DesktopSession fresh;
  Toplevel* a = Listed(fresh, "foot", "shell");
  Toplevel* b = Listed(fresh, "foot", "shell");
  host::TakeTreePids(fresh, {a, b}, kTree);
  EXPECT_EQ(a->pid + b->pid, 101u + 102u);
  EXPECT_NE(a->pid, b->pid);
}

TEST(SwayTree, ATitleThatIsNotUtf8CostsAtMostThatTitle) {
  // sway's tree holds a program's title byte for byte: here a Latin-1 "é",
  // which the list protocol hands on just the same.
  const std::string tree = "{\"nodes\": [{\"name\": \"caf\xe9\"," R"( "app_id": "foot", "pid": 201, "nodes": []},
    {"name": "shell", "app_id": "foot", "pid": 202, "nodes": []}]})";
  DesktopSession desktop;
  Toplevel* latin1 = Listed(desktop, "foot", host::ValidUtf8("caf\xe9"));
  Toplevel* shell = Listed(desktop, "foot", "shell");
  host::TakeTreePids(desktop, {latin1, shell}, tree);
  EXPECT_EQ(shell->pid, 202u);
  EXPECT_EQ(latin1->pid, 201u);
}

TEST(Utf8, EachByteThatStartsNoCharacterBecomesOneReplacement) {
  const std::string kReplacement = "\xef\xbf\xbd";
  struct Case {
    std::string text, valid;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xd0\x9f\xd1\x80\xd0\xb8", "\xd0\x9f\xd1\x80\xd0\xb8"},  // Cyrillic, kept
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                      // beyond the BMP, kept
      {"caf\xe9", "caf" + kReplacement},                                // Latin-1
      {"caf\xe9!", "caf" + kReplacement + "!"},
      {"\x80x", kReplacement + "x"},                                    // a stray continuation
      {"\xc0\x80", kReplacement + kReplacement},                       // an overlong NUL
      {"\xe0\x80\xaf", kReplacement + kReplacement + kReplacement},   // an overlong '/'
      {"\xed\xa0\x80", kReplacement + kReplacement + kReplacement},   // a surrogate
      {"\xf4\x90\x80\x80", std::string() + kReplacement + kReplacement + kReplacement + kReplacement},
      {"\xe2\x82", kReplacement + kReplacement},                       // cut short
      {"\xff", kReplacement},
  };
  for (const Case& c : cases) EXPECT_EQ(host::ValidUtf8(c.text), c.valid) << c.text;
}

TEST(SwayTree, TextThatIsNotATreeGivesNothingAndNeverCrashes) {
  std::string open(100000, '[');
  std::string closed = open + std::string(100000, ']');
  for (const std::string& text : {std::string(), std::string("{"), std::string("not json"), open, closed,
                                  std::string(R"({"pid": -1, "name": 5, "nodes": {}})"),
                                  std::string(R"({"pid": 9, "nodes": [1, "two", null]})")}) {
    DesktopSession desktop;
    Toplevel* window = Listed(desktop, "a", "x");
    host::TakeTreePids(desktop, {window}, text);
    EXPECT_EQ(window->pid, 0u) << text.substr(0, 40);
  }
}

}  // namespace
