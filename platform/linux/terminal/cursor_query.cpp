#include "platform/linux/terminal/cursor_query.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "platform/linux/process/now_ms.h"
#include "platform/linux/process/write_all.h"
#include "platform/linux/terminal/held_signals.h"

namespace host {

bool CursorReplyParser::Feed(uint8_t byte) {
  stream_ += static_cast<char>(byte);
  switch (state_) {
    case State::Ground:
      Restart(byte);
      return false;
    case State::Escape:
      if (byte == '[') {
        state_ = State::Params;
        return false;
      }
      break;
    case State::Params:
      if (byte == '?' && stream_.size() - start_ == (stream_[start_] == '\x1b' ? 3 : 2)) {
        extended_ = true;
        return false;
      }
      if (byte >= '0' && byte <= '9' && numbers_[index_] < 10000) {
        numbers_[index_] = numbers_[index_] * 10 + (byte - '0');
        digits_ = true;
        return false;
      }
      if (byte == ';' && digits_ && index_ < (extended_ ? 2 : 1)) {
        ++index_;
        digits_ = false;
        return false;
      }
      if (byte == 'R' && digits_ && index_ >= 1) {
        const auto at = [](int n) { return n > 0 ? n - 1 : 0; };
        reports_.push_back(Report{start_, stream_.size(), extended_, at(numbers_[0]), at(numbers_[1])});
        state_ = State::Ground;
        const bool answers = asked_ == ReportForm::Extended ? extended_ : !extended_;
        if (answers && !complete_) {
          complete_ = true;
          return true;
        }
        return false;
      }
      break;
  }
  // Not a report: what was held back is input, and this byte starts afresh.
  state_ = State::Ground;
  Restart(byte);
  return false;
}

void CursorReplyParser::Restart(uint8_t byte) {
  if (byte != 0x1B && byte != 0x9B) return;
  start_ = stream_.size() - 1;
  numbers_[0] = numbers_[1] = numbers_[2] = 0;
  index_ = 0;
  digits_ = false;
  extended_ = false;
  state_ = byte == 0x1B ? State::Escape : State::Params;
}

const CursorReplyParser::Report* CursorReplyParser::Answer() const {
  const std::vector<const Report*> answers = Answers();
  return answers.empty() ? nullptr : answers.front();
}

std::vector<const CursorReplyParser::Report*> CursorReplyParser::Answers() const {
  std::vector<const Report*> answers;
  if (!complete_) return answers;
  const Report* firstExtended = nullptr;
  for (const Report& r : reports_)
    if (r.extended) {
      firstExtended = &r;
      break;
    }
  if (asked_ == ReportForm::Extended) {
    answers.push_back(firstExtended);
    return answers;
  }
  if (asked_ == ReportForm::Both && firstExtended != nullptr) {
    // The extended answer, then the plain one behind it.
    answers.push_back(firstExtended);
    for (const Report& r : reports_)
      if (!r.extended && r.start > firstExtended->start) {
        answers.push_back(&r);
        break;
      }
    return answers;
  }
  const Report* plain = nullptr;
  for (const Report& r : reports_)
    if (!r.extended) {
      if (plain == nullptr) {
        plain = &r;
        answers.push_back(plain);
      } else if (asked_ == ReportForm::Both && r.row == plain->row && r.col == plain->col &&
                 stream_.compare(r.start, r.end - r.start, stream_, plain->start,
                                 plain->end - plain->start) == 0) {
        // A terminal that answers the extended question in the plain form
        // sends the same report twice.
        answers.push_back(&r);
        break;
      } else {
        break;
      }
    }
  return answers;
}

int CursorReplyParser::Row() const {
  const Report* answer = Answer();
  return answer ? answer->row : 0;
}
int CursorReplyParser::Col() const {
  const Report* answer = Answer();
  return answer ? answer->col : 0;
}

std::string CursorReplyParser::Keys() const {
  const std::vector<const Report*> answers = Answers();
  // A sequence begun and not ended is a report cut short, unless it is a
  // lone escape.
  const size_t end = state_ != State::Ground && stream_.size() - start_ > 1 ? start_ : stream_.size();
  std::string keys;
  size_t at = 0;
  while (at < end) {
    const Report* skip = nullptr;
    for (const Report* r : answers)
      if (r->start == at) skip = r;
    if (skip != nullptr) {
      at = skip->end;
      continue;
    }
    keys += stream_[at++];
  }
  return keys;
}

namespace {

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
  QuietTerminal(int fd, Keys keys, ReportForm form) : parser(form), fd_(fd), keys_(keys), held_(Hold()) {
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
  // `afterMs`: how long to read on behind a plain answer to both questions,
  // for a terminal that answers the extended one in the plain form too.
  void Read(long long deadlineMs, int graceMs, int afterMs = 0) {
    ReadUntil(deadlineMs);
    if (parser.InReport()) ReadUntil(NowMs() + graceMs);
    if (parser.Complete()) ReadUntil(parser.Extended() ? 0 : NowMs() + afterMs);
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

CursorQuery AskCursorPosition(int fd, int waitMs, ReportForm form) {
  CursorQuery query;
  if (tcgetpgrp(fd) != getpgrp()) return query;  // a background job must not read
  QuietTerminal terminal(fd, QuietTerminal::Keys::Unshown, form);
  // Keys typed ahead would come before the report: leave them alone.
  if (!terminal.Quiet() || InputWaiting(fd)) return query;
  query.result = QueryResult::NoAnswer;
  const std::string_view question = form == ReportForm::Extended ? "\x1b[?6n"
                                    : form == ReportForm::Plain  ? "\x1b[6n"
                                                                 : "\x1b[?6n\x1b[6n";
  // A terminal's second answer comes right behind its first.
  constexpr int kSecondAnswerMs = 50;
  if (WriteAll(fd, question.data(), question.size(), query.bytesWritten) == 0)
    terminal.Read(NowMs() + waitMs, waitMs, form == ReportForm::Both ? kSecondAnswerMs : 0);
  if (terminal.parser.Complete()) {
    query.result = QueryResult::Answered;
    query.row = terminal.parser.Row();
    query.col = terminal.parser.Col();
    query.extended = terminal.parser.Extended();
  }
  return query;
}

bool TakeLateReport(int fd, ReportForm form) {
  if (tcgetpgrp(fd) != getpgrp()) return false;
  // Without line editing: a report is a line not yet ended, which the
  // count of waiting input leaves out until then.
  QuietTerminal terminal(fd, QuietTerminal::Keys::Shown, form);
  if (!terminal.Quiet() || !InputWaiting(fd)) return false;
  // The rest of a report comes right behind its start.
  constexpr int kRestOfReportMs = 200;
  terminal.Read(0, kRestOfReportMs);
  return terminal.parser.Complete();
}

}  // namespace host
