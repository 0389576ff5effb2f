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
    if (ioctl(fd, TIOCSTI, &key) != 0) break;
}

// The terminal without echo and line editing for the life of the object,
// the stop and interrupt signals held; then its modes as they were, and the
// keys read meanwhile back in the input: echoed as the restored modes say,
// or, where they were shown when typed, not again.
class QuietTerminal {
 public:
  enum class Keys { Unshown, Shown };
  QuietTerminal(int fd, Keys keys) : fd_(fd), keys_(keys), held_(Hold()) {
    if (tcgetattr(fd, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    quiet_ = tcsetattr(fd, TCSANOW, &quiet) == 0;
  }
  ~QuietTerminal() {
    if (!quiet_) return;
    const std::string keys = parser.Keys();
    if (keys_ == Keys::Shown && !keys.empty()) {
      // Edited as the restored modes say, but not echoed a second time.
      termios unechoed = saved_;
      unechoed.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
      tcsetattr(fd_, TCSANOW, &unechoed);
      GiveBack(fd_, keys);
    }
    tcsetattr(fd_, TCSANOW, &saved_);
    if (keys_ == Keys::Unshown) GiveBack(fd_, keys);  // as if typed now
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

  bool Quiet() const { return quiet_; }
  // Reads and parses until the report is complete, nothing more comes or
  // the deadline passes (0: only what is there now); a report begun by
  // then is waited for `graceMs` more. Keys behind a complete report are
  // read too, so that the keys go back in the order they came.
  void Read(long long deadlineMs, int graceMs) {
    ReadUntil(deadlineMs);
    if (parser.InReport()) ReadUntil(NowMs() + graceMs);
    if (parser.Complete()) ReadUntil(0);
  }

  CursorReplyParser parser;

 private:
  static const sigset_t& Hold() {
    static const sigset_t kHold =
        HeldSignals::Set({SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU});
    return kHold;
  }

  void ReadUntil(long long deadlineMs) {
    const bool untilComplete = !parser.Complete();
    while (!untilComplete || !parser.Complete()) {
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

  int fd_;
  Keys keys_;
  HeldSignals held_;
  termios saved_{};
  bool quiet_ = false;
};

bool InputWaiting(int fd) {
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

}  // namespace

bool CanGiveBackKeys(int fd) {
  return ioctl(fd, TIOCSTI, static_cast<char*>(nullptr)) != 0 && errno == EFAULT;
}

CursorQuery AskCursorPosition(int fd, int waitMs) {
  CursorQuery query;
  if (tcgetpgrp(fd) != getpgrp()) return query;  // a background job must not read
  QuietTerminal terminal(fd, QuietTerminal::Keys::Unshown);
  // Keys typed ahead would come before the report: leave them alone.
  if (!terminal.Quiet() || InputWaiting(fd)) return query;
  query.result = QueryResult::NoAnswer;
  if (WriteAll(fd, "\x1b[6n", 4, query.bytesWritten) == 0) terminal.Read(NowMs() + waitMs, waitMs);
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
  QuietTerminal terminal(fd, QuietTerminal::Keys::Shown);
  if (!terminal.Quiet() || !InputWaiting(fd)) return false;
  // The rest of a report comes right behind its start.
  constexpr int kRestOfReportMs = 200;
  terminal.Read(0, kRestOfReportMs);
  return terminal.parser.Complete();
}

}  // namespace host
