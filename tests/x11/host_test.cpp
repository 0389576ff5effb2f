// The X11 host called directly, on the desktop that tests/support/x_desktop.py started:
// what the package cannot show through REXX (buffer bounds, records as
// laid out, the box's own window) and the no-desktop paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/window.h"

namespace {

// Reads until the command closes its output, and pclose then waits for it to end. The exit status
// is dropped, and a pipe that cannot be opened gives an empty string, so callers judge by the text
// alone.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Only the sleeps count towards `ms`, so a slow predicate makes the wait longer: the default of
// 10000 allows 500 tries 20 ms apart. One more try follows the last sleep, so a change during that
// sleep still counts.
bool WaitFor(auto predicate, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (predicate()) return true;
    usleep(20000);
  }
  return predicate();
}

// A test client process with its windows, closed at the end of the test.
struct Client {
  pid_t pid = 0;
  FILE* in = nullptr;
  std::vector<uint32_t> windows;

  // Starts the program with both ends of its standard streams on pipes, reads the window ids it
  // prints in decimal, then waits until the window manager lists them all, so that a test can
  // query the list at once. If the pipes fail, pid stays 0 and there are no windows.
  explicit Client(std::vector<std::string> args) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      std::vector<char*> argv;
      // TEST_CLIENT must be set, and to a path: execv does not search PATH.
      std::string program = std::getenv("TEST_CLIENT");
      argv.push_back(program.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only if execv fails. _exit leaves the test program's exit handlers and its copied
      // stdio buffers alone.
      _exit(127);
    }
    close(toChild[0]);
    // With the parent's copy of the write end closed, a client that dies early gives end of file
    // below and not an endless read.
    close(fromChild[1]);
    in = fdopen(toChild[1], "w");
    FILE* out = fdopen(fromChild[0], "r");
    unsigned id;
    while (fscanf(out, "%u", &id) == 1) {
      windows.push_back(id);
      // The client keeps its output open while it runs, so reading past the last id would block.
      if (windows.size() == Expected(args)) break;
    }
    fclose(out);
    WaitFor([&] { return Listed(); });
  }
  // How many ids to read: each title is opened `count` times, so "--count 3 Bounded" gives 1 * 3 =
  // 3. The number after --count is skipped together with it, or it would pass for a title; other
  // options count for nothing.
  static size_t Expected(const std::vector<std::string>& args) {
    size_t titles = 0, count = 1;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--count") count = std::stoul(args[++i]);
      else if (args[i].rfind("--", 0) != 0) ++titles;
    }
    return titles * count;
  }
  // xprop prints the ids in hexadecimal, the client in decimal, hence the conversion before the
  // search.
  bool Listed() const {
    std::string list = Shell("xprop -root _NET_CLIENT_LIST");
    for (uint32_t w : windows) {
      char hex[16];
      snprintf(hex, sizeof hex, "0x%x", w);
      if (list.find(hex) == std::string::npos) return false;
    }
    return true;
  }
  // May be called in the middle of a test to take the windows away: pid becomes 0, so the
  // destructor then does nothing. Once waitpid returns, the process is gone, though the window
  // manager may still list its windows for a moment.
  void Close() {
    if (!pid) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (in) fclose(in);
    pid = 0;
  }
  ~Client() { Close(); }
};

// Asks for the count first, then for the entries in a block of that size. The list can change
// between the two calls, so the result has the size of what was written and not of the first
// count. The entries are copied out because their place after the header in a byte buffer need not
// be aligned for SWENTRY.
std::vector<SWENTRY> List() {
  uint32_t count = WinQuerySwitchList(0, nullptr, 0);
  std::vector<unsigned char> buffer(count * sizeof(SWENTRY) + SWBLOCK_HEADER);
  uint32_t written = WinQuerySwitchList(0, reinterpret_cast<SWBLOCK*>(buffer.data()), static_cast<uint32_t>(buffer.size()));
  std::vector<SWENTRY> entries(written);
  if (written) std::memcpy(entries.data(), buffer.data() + SWBLOCK_HEADER, written * sizeof(SWENTRY));
  return entries;
}

TEST(SwitchList, FillsNoMoreThanTheBlockHolds) {
  Client client({"--count", "3", "Bounded"});
  uint32_t count = WinQuerySwitchList(0, nullptr, 0);
  ASSERT_GE(count, 3u);
  // Room for two entries and half of a third; the rest must stay untouched.
  uint32_t length = SWBLOCK_HEADER + 2 * sizeof(SWENTRY) + 50;
  // The 64 bytes past `length` are a guard: a write beyond the stated size shows up there.
  std::vector<unsigned char> buffer(length + 64, 0xAB);
  EXPECT_EQ(WinQuerySwitchList(0, reinterpret_cast<SWBLOCK*>(buffer.data()), length), 2u);
  uint32_t written;
  std::memcpy(&written, buffer.data(), 4);
  EXPECT_EQ(written, 2u);
  // Covers the 50 bytes of the entry that does not fit and the 64 of the guard, 114 in all.
  for (uint32_t i = SWBLOCK_HEADER + 2 * sizeof(SWENTRY); i < buffer.size(); ++i)
    ASSERT_EQ(buffer[i], 0xAB) << "byte " << i;
  // Too short for the count itself: nothing written.
  std::vector<unsigned char> tiny(8, 0xAB);
  // The count takes 4 bytes, so a length of 3 has no room for it.
  EXPECT_EQ(WinQuerySwitchList(0, reinterpret_cast<SWBLOCK*>(tiny.data()), 3), 0u);
  for (unsigned char b : tiny) EXPECT_EQ(b, 0xAB);
}

TEST(SwitchList, EntriesAreTheClientWindowsInListOrder) {
  Client client({"First window", "Second window"});
  std::vector<SWENTRY> entries = List();
  std::string xprop = Shell("xprop -root _NET_CLIENT_LIST");
  ASSERT_GE(entries.size(), 2u);
  std::string ids;
  for (const SWENTRY& e : entries) {
    char hex[16];
    snprintf(hex, sizeof hex, "0x%x", e.hswitch);
    ids += ids.empty() ? hex : std::string(", ") + hex;
    EXPECT_EQ(e.swctl.hwnd, e.hswitch);
  }
  // The ids are joined by ", " just as xprop prints them, so one search checks both that none is
  // missing in between and that the order is the same.
  EXPECT_NE(xprop.find(ids), std::string::npos) << xprop << " vs " << ids;
  // The window manager lists windows in the order they were first mapped, so this client's two are
  // the last.
  const SWENTRY& first = entries[entries.size() - 2];
  EXPECT_EQ(first.hswitch, client.windows[0]);
  EXPECT_STREQ(first.swctl.szSwtitle, "First window");
  EXPECT_EQ(first.swctl.idProcess, static_cast<uint32_t>(client.pid));
  // The client inherits its session through fork, so the value is checked against the system's own
  // answer for its pid.
  EXPECT_EQ(first.swctl.idSession, static_cast<uint32_t>(getsid(client.pid)));
  EXPECT_EQ(first.swctl.uchVisibility, SWL_VISIBLE);
  EXPECT_EQ(first.swctl.fbJump, SWL_JUMPABLE);
  EXPECT_EQ(first.swctl.hwndIcon, 0u);
  EXPECT_EQ(first.swctl.hprog, 0u);
  EXPECT_EQ(first.swctl.bProgType, 0u);
}

struct TitleCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected;  // CP866
};

class Titles : public testing::TestWithParam<TitleCase> {};

// `args` start the client, and `expected` is compared byte for byte with the title in the record.
TEST_P(Titles, ConvertToCodePage866) {
  Client client(GetParam().args);
  SWCNTRL control;
  ASSERT_EQ(WinQuerySwitchEntry(client.windows[0], &control), 0u);
  EXPECT_EQ(std::string(control.szSwtitle), GetParam().expected);
}

// The title field holds 63 bytes and a NUL. In the last case 40 Latin letters leave room for 23
// Cyrillic ones, each one byte in code page 866 but two in UTF-8; a cut made before the conversion
// would keep only 11 of them and half of a twelfth.
INSTANTIATE_TEST_SUITE_P(
    Host, Titles,
    testing::Values(
        TitleCase{"Cyrillic", {"Привет, мир"}, "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0"},
        TitleCase{"Missing_from_the_code_page", {"Café €"}, "Caf? ?"},
        TitleCase{"Only_WM_NAME_in_Latin1", {"--wm-name-only", "Café"}, "Caf?"},
        TitleCase{"Cut_to_63", {std::string(70, 'x')}, std::string(63, 'x')},
        TitleCase{"Cyrillic_cut_by_characters_not_bytes", {std::string(40, 'a') + "яяяяяяяяяяяяяяяяяяяяяяяяяяяяяя"},
                  std::string(40, 'a') + std::string(23, '\xef')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwitchList, PidFromTheResourceExtensionWhenTheWindowNamesNone) {
  Client client({"--no-pid", "Anonymous"});
  SWCNTRL control;
  ASSERT_EQ(WinQuerySwitchEntry(client.windows[0], &control), 0u);
  EXPECT_EQ(control.idProcess, static_cast<uint32_t>(client.pid));
  // The pid found must also work the other way round, as a key to the window.
  EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(client.pid)), client.windows[0]);
}

// The pointer leads into `entries`, so the vector must outlive it and stay unchanged; null means
// the window is not listed.
const SWENTRY* Find(const std::vector<SWENTRY>& entries, uint32_t window) {
  for (const SWENTRY& e : entries)
    if (e.hswitch == window) return &e;
  return nullptr;
}

// A whole walk asks WM_NAME only of the windows without _NET_WM_NAME, and
// the pids of all clients at once; the next walk asks WM_NAME up front of
// the windows that lacked _NET_WM_NAME, one of which has been destroyed.
TEST(SwitchList, AWalkNamesEveryKindOfWindow) {
  // Each constructor returns after its windows are listed, so the first walk meets all five
  // clients. With a count of 2 the client numbers its titles, "Modern 1" and "Modern 2".
  Client modern({"--count", "2", "Modern"}), old({"--wm-name-only", "Café"}), gone({"--wm-name-only", "Gone"}),
      anonymous({"--no-pid", "Anonymous"}), oldAnonymous({"--no-pid", "--wm-name-only", "Old anonymous"});
  struct Expected {
    uint32_t window;
    const char* title;
    pid_t pid;
  };
  std::vector<Expected> expected{{modern.windows[0], "Modern 1", modern.pid},
                                 {modern.windows[1], "Modern 2", modern.pid},
                                 {old.windows[0], "Caf?", old.pid},
                                 {anonymous.windows[0], "Anonymous", anonymous.pid},
                                 {oldAnonymous.windows[0], "Old anonymous", oldAnonymous.pid}};
  for (int walk = 1; walk <= 2; ++walk) {
    std::vector<SWENTRY> entries = List();
    for (const Expected& e : expected) {
      const SWENTRY* found = Find(entries, e.window);
      ASSERT_NE(found, nullptr) << "walk " << walk << ": " << e.title;
      EXPECT_STREQ(found->swctl.szSwtitle, e.title) << "walk " << walk;
      EXPECT_EQ(found->swctl.idProcess, static_cast<uint32_t>(e.pid)) << "walk " << walk << ": " << e.title;
      EXPECT_EQ(found->swctl.idSession, static_cast<uint32_t>(getsid(e.pid))) << "walk " << walk;
    }
    if (walk == 1) {
      const SWENTRY* doomed = Find(entries, gone.windows[0]);
      ASSERT_NE(doomed, nullptr);
      EXPECT_STREQ(doomed->swctl.szSwtitle, "Gone");
      // Destroyed, whether or not the manager has taken it off the list yet.
      gone.Close();
      std::string probe = "xprop -id " + std::to_string(gone.windows[0]) + " WM_NAME 2>&1";
      // BadWindow is the X server's own word that the window no longer exists, so the second walk
      // surely runs after its destruction.
      ASSERT_TRUE(WaitFor([&] { return Shell(probe).find("BadWindow") != std::string::npos; }));
    } else {
      EXPECT_EQ(Find(entries, gone.windows[0]), nullptr);
    }
  }
}

TEST(SwitchList, AProcessFindsTheWindowOfItsNearestAncestor) {
  Client client({"Parent"});
  // A child of the client's process owns no window: its parent's counts.
  pid_t child = fork();
  // The child only has to stay alive while its parents are looked up; SIGKILL ends it below.
  if (child == 0) {
    pause();
    _exit(0);
  }
  EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(client.pid)), client.windows[0]);
  // The child was forked from the test process and not from the client, so its line of parents
  // does not pass through the client.
  EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(child)), 0u);  // our own test process has no window
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // With a window given and a pid of 0, the window itself is looked up: a listed one comes back,
  // and 1, which is not a listed window, gives 0.
  EXPECT_EQ(WinQuerySwitchHandle(client.windows[0], 0), client.windows[0]);
  EXPECT_EQ(WinQuerySwitchHandle(1, 0), 0u);
}

TEST(SwitchList, AClosedWindowIsGone) {
  Client client({"Doomed"});
  uint32_t window = client.windows[0];
  uint32_t before = WinQuerySwitchList(0, nullptr, 0);
  client.Close();
  // The window manager drops the window some time after the process has ended, so the count is
  // polled until it is one lower.
  WaitFor([&] { return WinQuerySwitchList(0, nullptr, 0) == before - 1; });
  SWCNTRL control;
  // Filled with a value other than 0, so that the zeros checked below can only come from the
  // failing call itself.
  std::memset(&control, 0x55, sizeof control);
  EXPECT_NE(WinQuerySwitchEntry(window, &control), 0u);
  EXPECT_EQ(control.hwnd, 0u);
  EXPECT_EQ(control.szSwtitle[0], 0);
  EXPECT_NE(WinChangeSwitchEntry(window, &control), 0u);
  EXPECT_NE(WinSwitchToProgram(window), 0u);
  for (const SWENTRY& e : List()) EXPECT_NE(e.hswitch, window);
}

TEST(SwitchList, AChangeWritesOnlyWhatDiffers) {
  Client client({std::string(70, 'L')});
  uint32_t window = client.windows[0];
  SWCNTRL control;
  ASSERT_EQ(WinQuerySwitchEntry(window, &control), 0u);
  // Only this field differs from what was read. The record's title is 63 letters long, so writing
  // it back would cost the window the last 7 of its 70.
  control.fbJump = SWL_NOTJUMPABLE;
  ASSERT_EQ(WinChangeSwitchEntry(window, &control), 0u);
  // The window manager handles the change of state in its own time, so the property is polled.
  EXPECT_TRUE(WaitFor([&] { return Shell("xprop -id " + std::to_string(window) + " _NET_WM_STATE").find("SKIP_PAGER") != std::string::npos; }));
  // The title was cut to 63 in the record, yet the window keeps all 70.
  EXPECT_NE(Shell("xprop -id " + std::to_string(window) + " _NET_WM_NAME").find(std::string(70, 'L')), std::string::npos);
  ASSERT_EQ(WinQuerySwitchEntry(window, &control), 0u);
  EXPECT_EQ(control.fbJump, SWL_NOTJUMPABLE);
  EXPECT_EQ(control.uchVisibility, SWL_VISIBLE);
}

// Runs `body` in a child process with DISPLAY as given (nullptr: unset),
// so that the connection of this process stays as it is.
int InChild(const char* display, void (*body)()) {
  pid_t child = fork();
  if (child == 0) {
    if (display) setenv("DISPLAY", display, 1);
    else unsetenv("DISPLAY");
    body();
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Runs in a child of InChild, where no display can be reached: queries must give 0 or an error,
// and the message box must return an error at once, as nobody could close it.
void NoDesktopAnswers() {
  EXPECT_EQ(WinQuerySwitchList(0, nullptr, 0), 0u);
  unsigned char block[104];
  // Filled first, so that a zero in block[0] proves that the call wrote it.
  std::memset(block, 0xAB, sizeof block);
  EXPECT_EQ(WinQuerySwitchList(0, reinterpret_cast<SWBLOCK*>(block), sizeof block), 0u);
  EXPECT_EQ(block[0], 0);  // a count of 0 is written
  EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(getppid())), 0u);
  SWCNTRL control;
  EXPECT_NE(WinQuerySwitchEntry(1, &control), 0u);
  EXPECT_NE(WinChangeSwitchEntry(1, &control), 0u);
  EXPECT_NE(WinSwitchToProgram(1), 0u);
  EXPECT_EQ(WinInitialize(0), 0u);
  EXPECT_EQ(WinCreateMsgQueue(0, 0), 0u);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "text", "title", 0, 0x4040), MBID_ERROR);
}

TEST(NoDesktop, EmptyListAndFailingServices) {
  // No display named, an empty name, then displays where nothing is expected to answer, over local
  // sockets and over the network. A network display n is TCP port 6000 + n, so 987 means port
  // 6987.
  const char* displays[] = {nullptr, "", ":987", "127.0.0.1:987", "10.255.255.1:0", "unix:987"};
  for (const char* display : displays) {
    // The time limit covers one child's whole run, all of its calls together, and not each single
    // call.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InChild(display, NoDesktopAnswers), 0) << (display ? display : "(unset)");
    // No hang: a network display that never answers is given up on quickly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << (display ? display : "(unset)");
  }
}

// Waits up to about ten seconds for a window with exactly this title and returns its decimal id,
// or an empty string if none appears. The title goes into a quoted regular expression, so it must
// hold no quote or special character. Of several ids only the first line is kept.
std::string BoxWindow(const char* title) {
  std::string id;
  WaitFor([&] { return !(id = Shell(std::string("xdotool search --name '^") + title + "$' 2>/dev/null")).empty(); });
  if (auto nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
  return id;
}

// `close` does not close anything itself: it returns the shell command that does. It is a plain
// function pointer, so the lambdas given for it cannot capture.
struct CloseCase {
  const char* name;
  const char* title;
  std::string (*close)(const std::string& window);
};

class MessageBox : public testing::TestWithParam<CloseCase> {};

TEST_P(MessageBox, StaysUntilClosed) {
  ASSERT_NE(WinInitialize(0), 0u);
  ASSERT_NE(WinCreateMsgQueue(1, 0), 0u);
  const char* title = GetParam().title;
  // WinMessageBox returns only when the box is closed, so it runs on its own thread while this one
  // plays the user.
  auto box = std::async(std::launch::async, [title] {
    return WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Runtime error 203 at 0001F00D TID=1.", title, 0, 0x4040);
  });
  std::string window = BoxWindow(title);
  ASSERT_FALSE(window.empty());
  std::string props = Shell("xprop -id " + window + " _NET_WM_WINDOW_TYPE WM_NAME WM_PROTOCOLS");
  EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << props;
  EXPECT_NE(props.find("WM_DELETE_WINDOW"), std::string::npos) << props;
  // The box must still be open after 300 ms with nobody touching it, or the answer below could
  // come from a box that closed by itself.
  EXPECT_EQ(box.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "the box must wait";
  // The window manager maps and focuses it; then the user closes it.
  WaitFor([&] { return Shell("xdotool getwindowfocus").find(window) != std::string::npos; }, 3000);
  Shell(GetParam().close(window));
  ASSERT_EQ(box.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(box.get(), MBID_OK);
}

// A key, a mouse click and a close request from the window manager must all end in MBID_OK. Each
// case has its own title, so BoxWindow cannot pick up the box of another case.
INSTANTIATE_TEST_SUITE_P(
    Host, MessageBox,
    testing::Values(
        CloseCase{"Enter", "Box closed by Enter", [](const std::string& w) { return "xdotool windowfocus --sync " + w + " key Return"; }},
        CloseCase{"Button", "Box closed by OK",
                  [](const std::string& w) {
                    // The button sits centred at the bottom of the box.
                    return "eval $(xdotool getwindowgeometry --shell " + w + ") && "
                           "xdotool mousemove --window " + w + " $((WIDTH/2)) $((HEIGHT-20)) click 1";
                  }},
        CloseCase{"Window_manager", "Box closed by the manager", [](const std::string& w) { return "wmctrl -i -c " + w; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
