// The controlling terminal: /dev/tty, whatever the standard handles are.
// Without one the screen still works, and nothing is shown.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/terminal/cursor_query.h"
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
  bool Size(int& cols, int& rows) const;

  // Writes all bytes at once, holding the signals that would end the
  // process halfway through a sequence.
  void Write(const std::string& bytes);

  // Whether anything but this terminal's own writes may have reached it
  // since the last call: the process's write count (/proc/self/io, which
  // counts the children it waited for) against the bytes written here.
  // Where the count cannot be read, always yes.
  bool OthersWrote();

  // Where the cursor is, asked of the terminal; a terminal that never
  // answered is not asked again.
  CursorQuery AskCursor();

 private:
  bool ReadWriteCount(uint64_t& count);
  void ReadOutputModes();

  int fd_ = -1;
  int ioFd_ = -1;  // /proc/self/io
  TerminalCaps caps_;
  uint64_t expectedCount_ = 0;
  bool countKnown_ = false;
  bool silent_ = false;
};

}  // namespace host
