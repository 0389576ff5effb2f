#include "platform/linux/process/multiplexer_cursor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/process/command_output.h"
#include "platform/linux/process/process_tree.h"

namespace host {

namespace {

constexpr int kAnswerMs = 2000;  // both answer in milliseconds; a hung one is left

// tmux: TMUX is "socket path,server pid,session", TMUX_PANE the pane ("%3").
bool TmuxCursor(dev_t device, int& row, int& col) {
  const char* tmux = std::getenv("TMUX");
  const char* pane = std::getenv("TMUX_PANE");
  if (tmux == nullptr || pane == nullptr) return false;
  const std::string_view value(tmux);
  const std::size_t comma = value.find(',');
  if (comma == 0 || comma == std::string_view::npos) return false;  // not tmux's own
  const std::string socket(value.substr(0, comma));
  const char* const argv[] = {"tmux", "-S", socket.c_str(), "display-message", "-p", "-t", pane,
                              "#{cursor_x} #{cursor_y} #{pane_tty}", nullptr};
  const std::string answer = CommandOutput(argv, kAnswerMs);
  int x = 0, y = 0;
  char tty[256] = {};
  if (std::sscanf(answer.c_str(), "%d %d %255s", &x, &y, tty) != 3 || x < 0 || y < 0) return false;
  // The pane is this program's terminal, not one it was started from.
  struct stat st {};
  if (device != 0 && (stat(tty, &st) != 0 || st.st_rdev != device)) return false;
  row = y;
  col = x;
  return true;
}

// GNU screen: STY names the session ("pid.name"), WINDOW the window;
// "info" answers "(x,y)/(width,height)...", one-based.
bool ScreenCursor(int& row, int& col) {
  const char* session = std::getenv("STY");
  const char* window = std::getenv("WINDOW");
  if (session == nullptr || window == nullptr) return false;
  // The window is this program's terminal: screen started the leader of
  // the program's session.
  if (ParentProcess(getsid(0)) != static_cast<pid_t>(std::atol(session))) return false;
  const char* const argv[] = {"screen", "-S", session, "-p", window, "-Q", "info", nullptr};
  const std::string answer = CommandOutput(argv, kAnswerMs);
  int x = 0, y = 0;
  if (std::sscanf(answer.c_str(), "(%d,%d)", &x, &y) != 2 || x < 1 || y < 1) return false;
  row = y - 1;
  col = x - 1;
  return true;
}

}  // namespace

bool MultiplexerCursor(dev_t device, int& row, int& col) {
  return TmuxCursor(device, row, col) || ScreenCursor(row, col);
}

}  // namespace host
