#include "platform/linux/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/linux/process/write_all.h"
#include "platform/linux/terminal/glyphs.h"
#include "platform/linux/terminal/held_signals.h"
#include "platform/linux/terminal/terminfo.h"

namespace host {

namespace {

constexpr int kReplyWaitMs = 200;

}  // namespace

Terminal::Terminal() {
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return;
  ioFd_ = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  const char* name = std::getenv("TERM");
  if (auto caps = LoadTerminfo(name ? name : "")) caps_ = *caps;
  caps_.codeset = LocaleCodeset();
  ReadOutputModes();
}

Terminal::~Terminal() {
  if (ioFd_ >= 0) close(ioFd_);
  if (fd_ >= 0) close(fd_);
}

void Terminal::ReadOutputModes() {
  termios modes{};
  if (tcgetattr(fd_, &modes) == 0)
    caps_.newlineReturns = (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR);
}

bool Terminal::Size(int& cols, int& rows) const {
  winsize size{};
  if (fd_ < 0 || ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return false;
  cols = std::min<int>(size.ws_col, 255);
  rows = std::min<int>(size.ws_row, 255);
  return true;
}

void Terminal::Write(const std::string& bytes) {
  if (fd_ < 0 || bytes.empty()) return;
  static const sigset_t kHold = HeldSignals::Set({SIGINT, SIGQUIT, SIGTERM, SIGTSTP});
  HeldSignals held(kHold);
  size_t written = 0;
  WriteAll(fd_, bytes.data(), bytes.size(), written);  // a terminal that has gone shows nothing more
  expectedCount_ += written;
}

bool Terminal::ReadWriteCount(uint64_t& count) {
  if (ioFd_ < 0) return false;
  char text[256];
  const ssize_t n = pread(ioFd_, text, sizeof text - 1, 0);
  if (n <= 0) return false;
  text[n] = '\0';
  // "rchar: N\nwchar: N\n...": wchar is the second line.
  const char* line = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(n)));
  if (line == nullptr || line + 7 > text + n || std::memcmp(line + 1, "wchar:", 6) != 0) return false;
  const char* field = line + 1;
  const char* digit = field + 6;
  while (*digit == ' ') ++digit;
  if (*digit < '0' || *digit > '9') return false;
  uint64_t value = 0;
  for (; *digit >= '0' && *digit <= '9'; ++digit) value = value * 10 + (*digit - '0');
  count = value;
  return true;
}

bool Terminal::OthersWrote() {
  if (fd_ < 0) return false;
  uint64_t now = 0;
  if (!ReadWriteCount(now)) return true;
  const bool others = !countKnown_ || now != expectedCount_;
  expectedCount_ = now;
  countKnown_ = true;
  if (others) ReadOutputModes();  // a command may have changed them
  return others;
}

CursorQuery Terminal::AskCursor() {
  if (fd_ < 0 || silent_) return CursorQuery{};
  CursorQuery query = AskCursorPosition(fd_, kReplyWaitMs);
  expectedCount_ += query.bytesWritten;
  if (query.result == QueryResult::NoAnswer) silent_ = true;
  return query;
}

}  // namespace host
