// Asking a terminal where its cursor is: the device status report (CSI 6n)
// and its cursor position report (CSI row ; col R).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Finds a cursor position report in the bytes read from a terminal, fed in
// whatever pieces they arrive. Everything else (keys typed meanwhile) is
// kept, in order, to be given back.
class CursorReplyParser {
 public:
  // Answers true when this byte completed the report.
  bool Feed(uint8_t byte);
  bool Complete() const { return complete_; }
  // Zero-based position from the report.
  int Row() const { return row_; }
  int Col() const { return col_; }
  // The bytes that were not the report, a sequence cut short included.
  std::string Leftover() const { return others_ + sequence_; }

 private:
  enum class State { Ground, Escape, Params };
  void GiveUpSequence();

  State state_ = State::Ground;
  std::string sequence_;  // the report so far, given back if it is not one
  int numbers_[2] = {0, 0};
  int index_ = 0;
  bool digits_ = false;
  bool complete_ = false;
  int row_ = 0, col_ = 0;
  std::string others_;
};

enum class QueryResult {
  Answered,
  NoAnswer,  // nothing within the wait: the terminal does not answer
  NotAsked,  // not a good moment (typed keys waiting, not in the foreground)
};

struct CursorQuery {
  QueryResult result = QueryResult::NotAsked;
  int row = 0, col = 0;  // zero-based, when answered
  size_t bytesWritten = 0;
};

// Asks the terminal on `fd` and waits at most `waitMs` for the report. Only
// echo and line editing are turned off meanwhile, and the terminal's modes
// are restored, with the usual stop and interrupt signals held until then.
// Keys typed during the wait are put back into the input, after the modes,
// where the system allows it (TIOCSTI). The caller makes sure that no other
// process asks the same terminal meanwhile.
CursorQuery AskCursorPosition(int fd, int waitMs);

// Takes a report that came after the wait out of the input, if one has
// arrived by now, so that the program never reads it; whatever else is
// waiting is put back as above. Answers whether a report was taken.
bool TakeLateReport(int fd);

}  // namespace host
