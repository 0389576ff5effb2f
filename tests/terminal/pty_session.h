// Programs run on a pseudo-terminal whose far end is libvterm: it shows what
// they write, and answers their cursor queries with its own cursor, at once,
// late or never, as a terminal at the end of a slow link would.
//
// Each program runs in a child process of its own (the video services keep
// one screen per process); several of them share the terminal the way a
// pipeline does: one session, one foreground process group.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/terminal/vterm_rig.h"

namespace host {

struct FarEnd {
  FarEnd(int afterMs = 0, bool answering = true) : answerAfterMs(afterMs), answers(answering) {}
  int answerAfterMs;  // how long a cursor report takes to come back
  bool answers;
  std::string typedWhenAsked;  // keys the user types as each question goes out
  size_t answerCutTo = std::string::npos;  // the report arrives cut to this many bytes
};

struct SessionSetup {
  const char* term = "xterm-256color";
  bool controlling = true;  // the terminal is the programs' controlling one
  int programs = 1;
  int cols = 80, rows = 25;
};

inline long long SessionNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

class PtySession {
 public:
  // Runs `program` (given its number) in each child; what it answers is its
  // report. The children have the terminal as standard input, output and
  // error.
  PtySession(const SessionSetup& setup, const FarEnd& far,
             const std::function<std::string(int)>& program)
      : view(setup.cols, setup.rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(setup.cols);
    size.ws_row = static_cast<unsigned short>(setup.rows);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    const pid_t leader = fork();
    if (leader == 0) {
      close(master);
      close(pipeFds[0]);
      RunLeader(setup, slave, pipeFds[1], program);
    }
    close(slave);
    close(pipeFds[1]);
    Serve(far, master, pipeFds[0]);
    waitpid(leader, nullptr, 0);
    close(master);
    close(pipeFds[0]);
  }

  // A program's report, by number.
  std::string Report(int program) const { return Field("p" + std::to_string(program)); }
  // Input the programs left unread on the terminal.
  std::string LeftInInput() const { return Field("input"); }
  // Whether echo and line editing were on again when they had all ended.
  bool ModesRestored() const { return Field("modes") == "cooked"; }
  // Whether a cursor report was echoed to the screen.
  bool ReportShown() const {
    // "[row;colR", as the echo shows it ("^[[row;colR") or raw.
    for (size_t at = received.find('['); at != std::string::npos; at = received.find('[', at + 1)) {
      size_t p = at + 1;
      int fields = 0;
      while (p < received.size()) {
        const size_t digits = p;
        while (p < received.size() && received[p] >= '0' && received[p] <= '9') ++p;
        if (p == digits) break;
        ++fields;
        if (p < received.size() && received[p] == ';' && fields == 1) {
          ++p;
          continue;
        }
        break;
      }
      if (fields == 2 && p < received.size() && received[p] == 'R') return true;
    }
    return false;
  }

  VTermView view;
  std::string received;  // every byte the terminal got
  int queries = 0;

 private:
  std::string Field(const std::string& key) const {
    const std::string start = key + "=";
    size_t at = 0;
    while ((at = reports_.find(start, at)) != std::string::npos) {
      if (at == 0 || reports_[at - 1] == '\n') {
        const size_t end = reports_.find('\n', at);
        return reports_.substr(at + start.size(), end - at - start.size());
      }
      ++at;
    }
    return "(none)";
  }

  [[noreturn]] static void RunLeader(const SessionSetup& setup, int slave, int out,
                                     const std::function<std::string(int)>& program) {
    setsid();
    if (setup.controlling) ioctl(slave, TIOCSCTTY, 0);
    setenv("TERM", setup.term, 1);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    std::vector<pid_t> children;
    for (int n = 0; n < setup.programs; ++n) {
      const pid_t child = fork();
      if (child == 0) {
        const std::string line = "p" + std::to_string(n) + "=" + program(n) + "\n";
        _exit(write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1);
      }
      children.push_back(child);
    }
    for (pid_t child : children) waitpid(child, nullptr, 0);
    termios modes{};
    tcgetattr(0, &modes);
    const bool cooked = (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
    // What is left in the input, read without waiting for a line end.
    termios raw = modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 2;
    tcsetattr(0, TCSANOW, &raw);
    char left[64];
    const ssize_t n = read(0, left, sizeof left);
    std::string shown;
    for (ssize_t i = 0; i < n; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(left[i]));
      shown += hex;
    }
    const std::string tail =
        std::string("modes=") + (cooked ? "cooked" : "raw") + "\ninput=" + shown + "\n";
    _exit(write(out, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size()) ? 0 : 1);
  }

  // The far end: shows what comes, answers the queries, until the programs
  // have reported and a little while after.
  void Serve(const FarEnd& far, int master, int reports) {
    struct Answer {
      long long at;
      std::string bytes;
    };
    std::vector<Answer> due;
    size_t scanned = 0;
    bool reportsDone = false;
    long long quietUntil = 0;
    const long long giveUp = SessionNowMs() + 30000;
    while (SessionNowMs() < giveUp) {
      const long long now = SessionNowMs();
      for (auto it = due.begin(); it != due.end();) {
        if (it->at <= now) {
          if (write(master, it->bytes.data(), it->bytes.size()) < 0) {}
          it = due.erase(it);
        } else {
          ++it;
        }
      }
      if (reportsDone && due.empty()) {
        if (quietUntil == 0) quietUntil = now + 150;  // echoes still on their way
        if (now >= quietUntil) break;
      }
      pollfd p[2] = {{master, POLLIN, 0}, {reports, POLLIN, 0}};
      poll(p, reportsDone ? 1 : 2, 10);
      char buffer[4096];
      if (p[0].revents & POLLIN) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
          received.append(buffer, static_cast<size_t>(n));
          view.Feed(std::string(buffer, static_cast<size_t>(n)));
          for (size_t at; (at = received.find("\x1b[6n", scanned)) != std::string::npos;) {
            scanned = at + 4;
            ++queries;
            const VTermPos cursor = view.Cursor();
            if (!far.typedWhenAsked.empty() &&
                write(master, far.typedWhenAsked.data(), far.typedWhenAsked.size()) < 0) {}
            if (far.answers)
              due.push_back({SessionNowMs() + far.answerAfterMs,
                             ("\x1b[" + std::to_string(cursor.row + 1) + ";" +
                              std::to_string(cursor.col + 1) + "R").substr(0, far.answerCutTo)});
          }
        }
      }
      if (!reportsDone && (p[1].revents & (POLLIN | POLLHUP))) {
        const ssize_t n = read(reports, buffer, sizeof buffer);
        if (n > 0) reports_.append(buffer, static_cast<size_t>(n));
        else reportsDone = true;
      }
    }
  }

  std::string reports_;
};

}  // namespace host
