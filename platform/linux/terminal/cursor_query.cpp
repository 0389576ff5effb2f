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

}  // namespace

CursorQuery AskCursorPosition(int fd, int waitMs) {
  CursorQuery query;
  if (tcgetpgrp(fd) != getpgrp()) return query;  // a background job must not read

  static const sigset_t kHold = HeldSignals::Set({SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU});
  HeldSignals held(kHold);
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return query;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) return query;

  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
    // Keys typed ahead would come before the report: leave them alone.
    tcsetattr(fd, TCSANOW, &saved);
    return query;
  }

  CursorReplyParser parser;
  query.result = QueryResult::NoAnswer;
  if (WriteAll(fd, "\x1b[6n", 4, query.bytesWritten) == 0) {
    const long long deadline = NowMs() + waitMs;
    while (!parser.Complete()) {
      const long long left = deadline - NowMs();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || !(p.revents & POLLIN)) break;
      uint8_t buffer[64];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) parser.Feed(buffer[i]);
    }
  }
  if (parser.Complete()) {
    query.result = QueryResult::Answered;
    query.row = parser.Row();
    query.col = parser.Col();
  }
  tcsetattr(fd, TCSANOW, &saved);
  // As if typed now: echoed and edited as the restored modes say.
  GiveBack(fd, parser.Leftover());
  return query;
}

}  // namespace host
