#include "platform/linux/terminal/cursor_query.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/process/write_all.h"
#include "platform/linux/terminal/held_signals.h"

namespace host {

bool CursorReplyParser::Feed(uint8_t byte) {
  if (complete_) {
    others_ += static_cast<char>(byte);
    return false;
  }
  switch (state_) {
    case State::Ground:
      if (byte == 0x1B || byte == 0x9B) {
        sequence_.assign(1, static_cast<char>(byte));
        numbers_[0] = numbers_[1] = 0;
        index_ = 0;
        digits_ = false;
        state_ = byte == 0x1B ? State::Escape : State::Params;
      } else {
        others_ += static_cast<char>(byte);
      }
      return false;
    case State::Escape:
      if (byte == '[') {
        sequence_ += '[';
        state_ = State::Params;
        return false;
      }
      break;
    case State::Params:
      if (byte >= '0' && byte <= '9' && numbers_[index_] < 10000) {
        sequence_ += static_cast<char>(byte);
        numbers_[index_] = numbers_[index_] * 10 + (byte - '0');
        digits_ = true;
        return false;
      }
      if (byte == ';' && index_ == 0 && digits_) {
        sequence_ += ';';
        index_ = 1;
        digits_ = false;
        return false;
      }
      if (byte == 'R' && index_ == 1 && digits_) {
        complete_ = true;
        state_ = State::Ground;
        sequence_.clear();
        row_ = numbers_[0] > 0 ? numbers_[0] - 1 : 0;
        col_ = numbers_[1] > 0 ? numbers_[1] - 1 : 0;
        return true;
      }
      break;
  }
  // Not a report: what was held back is input, and this byte starts afresh.
  GiveUpSequence();
  return Feed(byte);
}

void CursorReplyParser::GiveUpSequence() {
  others_ += sequence_;
  sequence_.clear();
  state_ = State::Ground;
}

namespace {

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}


void GiveBack(int fd, const std::string& keys) {
  for (char key : keys)
    if (ioctl(fd, TIOCSTI, &key) != 0) break;  // refused: the keys are lost
}

// The terminal without echo and line editing for the life of the object,
// the stop and interrupt signals held; then its modes as they were, and the
// bytes read meanwhile that were not the report back in the input.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) : fd_(fd), held_(Hold()) {
    if (tcgetattr(fd, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    quiet_ = tcsetattr(fd, TCSANOW, &quiet) == 0;
  }
  ~QuietTerminal() {
    if (!quiet_) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    // As if typed now: echoed and edited as the restored modes say.
    GiveBack(fd_, parser.Leftover());
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

  bool Quiet() const { return quiet_; }
  // Reads and parses until the report is complete, nothing more comes or
  // the deadline passes (0: only what is there now).
  void Read(long long deadlineMs) {
    while (!parser.Complete()) {
      const long long left = deadlineMs - NowMs();
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || !(p.revents & POLLIN)) break;
      uint8_t buffer[64];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) parser.Feed(buffer[i]);
    }
  }

  CursorReplyParser parser;

 private:
  static const sigset_t& Hold() {
    static const sigset_t kHold =
        HeldSignals::Set({SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU});
    return kHold;
  }

  int fd_;
  HeldSignals held_;
  termios saved_{};
  bool quiet_ = false;
};

bool InputWaiting(int fd) {
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

}  // namespace

CursorQuery AskCursorPosition(int fd, int waitMs) {
  CursorQuery query;
  if (tcgetpgrp(fd) != getpgrp()) return query;  // a background job must not read
  QuietTerminal terminal(fd);
  // Keys typed ahead would come before the report: leave them alone.
  if (!terminal.Quiet() || InputWaiting(fd)) return query;
  query.result = QueryResult::NoAnswer;
  if (WriteAll(fd, "\x1b[6n", 4, query.bytesWritten) == 0) terminal.Read(NowMs() + waitMs);
  if (terminal.parser.Complete()) {
    query.result = QueryResult::Answered;
    query.row = terminal.parser.Row();
    query.col = terminal.parser.Col();
  }
  return query;
}

bool TakeLateReport(int fd) {
  if (tcgetpgrp(fd) != getpgrp()) return false;
  // Without line editing: a report is a line not yet ended, which the
  // count of waiting input leaves out until then.
  QuietTerminal terminal(fd);
  if (!terminal.Quiet() || !InputWaiting(fd)) return false;
  terminal.Read(0);
  return terminal.parser.Complete();
}

}  // namespace host
