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
  // Whether the bytes so far end inside what may become a report.
  bool InReport() const { return state_ != State::Ground; }
  // The bytes that were not the report: the keys typed meanwhile, in order.
  // A report cut short is no key and is left out; a lone escape may be one.
  std::string Keys() const { return sequence_.size() == 1 ? others_ + sequence_ : others_; }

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

// Whether keys read from the terminal on `fd` can be put back into its
// input (TIOCSTI): the kernel may refuse it to unprivileged processes. The
// probe hands the kernel no key, only an address it cannot read, so that a
// kernel that would take the key answers that, and one that refuses says so
// before it looks at the address.
bool CanGiveBackKeys(int fd);

// Asks the terminal on `fd` and waits at most `waitMs` for the report (and
// as long again for the rest of a report begun). Only echo and line editing
// are turned off meanwhile, and the terminal's modes are restored, with the
// usual stop and interrupt signals held until then. Keys typed during the
// wait are put back into the input after the modes, as if typed then, so
// they show once; a report cut short is dropped. Only for a terminal whose
// keys can be given back (CanGiveBackKeys); the caller makes sure that no
// other process asks the same terminal meanwhile.
CursorQuery AskCursorPosition(int fd, int waitMs);

// Takes a report that came after the wait out of the input, if one has
// arrived by now, so that the program never reads it. The keys waiting with
// it were shown when they were typed: they go back without showing again.
// Answers whether a report was taken.
bool TakeLateReport(int fd);

}  // namespace host
