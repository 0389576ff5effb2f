// The terminal the screen is shown on: the controlling terminal, whatever
// the standard handles are; without one, the terminal that standard output
// is. Without either the screen still works, and nothing is shown.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/linux/terminal/cursor_query.h"
#include "platform/linux/terminal/foreign_output.h"
#include "platform/linux/terminal/terminal_caps.h"

namespace host {

class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Present() const { return fd_ >= 0; }
  const TerminalCaps& Caps() const { return caps_; }
  // The window size, clamped to 1..255; false without a terminal or size.
  // Read again only after the terminal said it changed (SIGWINCH), or
  // always where that signal does not come (not the controlling terminal).
  bool Size(int& cols, int& rows);

  // Writes all bytes at once. A batch too long for one piece of the
  // terminal's output holds the signals that would end the process
  // halfway through a sequence; a shorter one goes in one system call.
  void Write(const std::string& bytes);

  // Whether output that did not come from here may have reached the
  // terminal since the last look (ForeignOutput).
  bool OthersWrote();

  // Where the cursor is: asked of the multiplexer the program runs in
  // (tmux, screen), else of the terminal: only one that can answer
  // (u7) and is this process's controlling terminal, one process at a time
  // (a lock on the terminal), not again once it has not answered, unless
  // its answer came late.
  CursorQuery AskCursor();

  // Takes a late answer to a query that timed out out of the input, for a
  // while after it: answers true when one was taken. The terminal is then
  // asked again, with a wait as long as that answer took and more.
  bool TakeLateAnswer();

 private:
  bool Lock();
  void ReadOutputModes();

  int fd_ = -1;
  dev_t device_ = 0;
  bool controlling_ = false;
  TerminalCaps caps_;
  std::unique_ptr<ForeignOutput> foreign_;
  bool silent_ = false;
  bool multiplexerSilent_ = false;  // no multiplexer answers where the cursor is
  // The question asked: both forms until the terminal has answered, then
  // the extended one where it answers that (no key can be taken for it).
  ReportForm form_ = ReportForm::Both;
  int replyWaitMs_;            // how long a question waits for its answer
  long long askedAtMs_ = 0;    // when the last question went out
  long long lateUntilMs_ = 0;  // a late answer may still come until then
  long long nextLateLookMs_ = 0;
  unsigned sizeSeen_ = 0;      // resize count when the size was read
  bool sizeKnown_ = false, hasSize_ = false;
  int cols_ = 0, rows_ = 0;
};

}  // namespace host
