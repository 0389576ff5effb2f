#include "platform/linux/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/process/multiplexer_cursor.h"
#include "platform/linux/process/now_ms.h"
#include "platform/linux/process/write_all.h"
#include "platform/linux/terminal/glyphs.h"
#include "platform/linux/terminal/held_signals.h"
#include "platform/linux/terminal/terminfo.h"

namespace host {

namespace {

// Long enough for a reply over ssh from far away; paid in full only by a
// terminal that claims to answer and does not, once per process.
constexpr int kReplyWaitMs = 2000;
// A reply later than that is still taken out of the input for this long,
// looked for at most this often, so that a loop of calls meanwhile costs a
// clock read a call.
constexpr int kLateReplyMs = 10000;
constexpr int kLateLookMs = 20;
// Another process asking the same terminal holds it for one wait at most.
constexpr int kLockWaitMs = kReplyWaitMs + 1000;
// The kernel hands a terminal its output in pieces of this size; a fatal
// signal can only cut a write between two of them, or in a write that
// blocks, which a short one into a terminal that reads does not.
constexpr size_t kOnePiece = 2048;

// Size changes, counted by a SIGWINCH handler that also calls the one it
// replaced.
std::atomic<unsigned> resizes{0};
struct sigaction replaced {};
bool handling = false;

void OnResize(int signal, siginfo_t* info, void* context) {
  resizes.fetch_add(1, std::memory_order_relaxed);
  if (replaced.sa_flags & SA_SIGINFO) {
    if (replaced.sa_sigaction != nullptr) replaced.sa_sigaction(signal, info, context);
  } else if (replaced.sa_handler != SIG_DFL && replaced.sa_handler != SIG_IGN) {
    replaced.sa_handler(signal);
  }
}

void WatchResizes() {
  if (handling) return;
  struct sigaction watch {};
  watch.sa_sigaction = OnResize;
  watch.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&watch.sa_mask);
  handling = sigaction(SIGWINCH, &watch, &replaced) == 0;
}

// The library may be unloaded while the process goes on: the handler goes
// with it, and the one it replaced comes back, unless the host has put one
// of its own in place since.
__attribute__((destructor)) void StopWatchingResizes() {
  struct sigaction now {};
  if (handling && sigaction(SIGWINCH, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) &&
      now.sa_sigaction == OnResize)
    sigaction(SIGWINCH, &replaced, nullptr);
  handling = false;
}

// Opens a terminal again through a standard handle that is it; a serial
// line without carrier must not make the open wait.
int Reopen(int fd) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int own = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (own >= 0) fcntl(own, F_SETFL, fcntl(own, F_GETFL) & ~O_NONBLOCK);
  return own;
}

// Opens the terminal device itself, through one of the standard handles
// that is it, so that a lock taken on it is this terminal's alone.
int OpenDevice(dev_t device) {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != device) continue;
    const int own = Reopen(fd);
    if (own >= 0) return own;
  }
  return -1;
}

}  // namespace

Terminal::Terminal() : replyWaitMs_(kReplyWaitMs) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  unsigned int device = 0;
  if (tty >= 0) {
    controlling_ = true;
    fd_ = tty;
    if (ioctl(tty, TIOCGDEV, &device) == 0) {
      device_ = device;
      const int own = OpenDevice(device_);
      if (own >= 0) {
        close(tty);
        fd_ = own;
      }
    }
  } else if (isatty(STDOUT_FILENO)) {
    // No controlling terminal (setsid): the terminal standard output is.
    fd_ = Reopen(STDOUT_FILENO);
    if (fd_ < 0) fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    struct stat st {};
    if (fd_ >= 0 && fstat(fd_, &st) == 0) device_ = st.st_rdev;
  }
  if (fd_ < 0) return;
  foreign_ = std::make_unique<ForeignOutput>(device_, fd_);
  const char* name = std::getenv("TERM");
  if (auto caps = LoadTerminfo(name ? name : "")) caps_ = *caps;
  caps_.codeset = LocaleCodeset();
  ReadOutputModes();
  if (controlling_) WatchResizes();
}

Terminal::~Terminal() {
  if (fd_ >= 0) close(fd_);
}

void Terminal::ReadOutputModes() {
  termios modes{};
  if (tcgetattr(fd_, &modes) == 0)
    caps_.newlineReturns = (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR);
}

bool Terminal::Size(int& cols, int& rows) {
  if (fd_ < 0) return false;
  const unsigned seen = resizes.load(std::memory_order_relaxed);
  if (!sizeKnown_ || seen != sizeSeen_ || !handling) {
    sizeKnown_ = true;
    sizeSeen_ = seen;
    winsize size{};
    hasSize_ = ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 && size.ws_row != 0;
    cols_ = std::min<int>(size.ws_col, 255);
    rows_ = std::min<int>(size.ws_row, 255);
  }
  cols = cols_;
  rows = rows_;
  return hasSize_;
}

void Terminal::Write(const std::string& bytes) {
  if (fd_ < 0 || bytes.empty()) return;
  size_t written = 0;
  if (bytes.size() <= kOnePiece) {
    WriteAll(fd_, bytes.data(), bytes.size(), written);  // a terminal that has gone shows nothing more
  } else {
    static const sigset_t kHold = HeldSignals::Set({SIGINT, SIGQUIT, SIGTERM, SIGTSTP});
    HeldSignals held(kHold);
    WriteAll(fd_, bytes.data(), bytes.size(), written);
  }
  foreign_->Wrote(written);
}

bool Terminal::OthersWrote() {
  if (fd_ < 0) return false;
  const bool others = foreign_->Since();
  if (others) {
    ReadOutputModes();  // a command may have changed them
    sizeKnown_ = false;  // and it may have had the resize signal
  }
  return others;
}

bool Terminal::Lock() {
  const long long deadline = NowMs() + kLockWaitMs;
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return true;  // no locks here: ask all the same
    if (NowMs() >= deadline) return false;
    const timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

CursorQuery Terminal::AskCursor() {
  if (fd_ < 0 || !controlling_) return CursorQuery{};
  // Inside a multiplexer, it knows where the cursor is: the terminal is
  // not asked, nor is a key at risk. One that does not answer is not asked
  // again. Plain text (no cursor addressing) goes on where it is.
  if (!multiplexerSilent_ && caps_.cursorAddress) {
    CursorQuery query;
    // What the multiplexer's client wrote is counted as the process's: it
    // is not output on the terminal.
    const uint64_t before = foreign_->WriteCount();
    const bool answered = MultiplexerCursor(device_, query.row, query.col);
    const uint64_t after = foreign_->WriteCount();
    if (after > before) foreign_->Wrote(after - before);
    if (answered) {
      query.result = QueryResult::Answered;
      return query;
    }
    multiplexerSilent_ = true;
  }
  if (silent_ || !caps_.cursorReport) return CursorQuery{};
  // Keys typed during the wait are read with the report: a terminal whose
  // keys could not be given back is never asked.
  if (!CanGiveBackKeys(fd_)) {
    silent_ = true;
    return CursorQuery{};
  }
  if (!Lock()) return CursorQuery{};
  askedAtMs_ = NowMs();
  CursorQuery query = AskCursorPosition(fd_, replyWaitMs_, form_);
  flock(fd_, LOCK_UN);
  foreign_->Wrote(query.bytesWritten);
  // The first answer tells which question the terminal answers.
  if (form_ == ReportForm::Both && query.result == QueryResult::Answered)
    form_ = query.extended ? ReportForm::Extended : ReportForm::Plain;
  if (query.result == QueryResult::NoAnswer) {
    silent_ = true;
    lateUntilMs_ = NowMs() + kLateReplyMs;
    nextLateLookMs_ = 0;
  }
  return query;
}

bool Terminal::TakeLateAnswer() {
  if (lateUntilMs_ == 0) return false;
  const long long now = NowMs();
  if (now > lateUntilMs_) {
    lateUntilMs_ = 0;
    return false;
  }
  if (now < nextLateLookMs_) return false;
  nextLateLookMs_ = now + kLateLookMs;
  // Another process asking meanwhile: the reply there is its own.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) return false;
  const bool taken = TakeLateReport(fd_, form_);
  flock(fd_, LOCK_UN);
  if (taken) {
    lateUntilMs_ = 0;
    // The terminal answers, over a link this slow at most: it is asked
    // again, with a wait that fits.
    const long long took = now - askedAtMs_;
    replyWaitMs_ = static_cast<int>(
        std::min<long long>(kLateReplyMs, std::max<long long>(replyWaitMs_, took * 3 / 2 + 250)));
    silent_ = false;
  }
  return taken;
}

}  // namespace host
