// Asking a terminal where its cursor is: the device status report (CSI 6n)
// and its cursor position report (CSI row ; col R).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The questions a terminal may be asked: DEC's extended report (CSI ? 6 n,
// answered CSI ? row ; col [; page] R), which no key sends, or the plain
// one (CSI 6 n, answered CSI row ; col R, which Shift+F3 sends too); or both
// at once, to find out whether the terminal answers the extended one.
enum class ReportForm { Extended, Plain, Both };

// Finds the terminal's answer among the bytes read from it, fed in whatever
// pieces they arrive. Everything else (keys typed meanwhile, a key that
// looks like a plain report where the extended one was asked) is kept, in
// order, to be given back.
class CursorReplyParser {
 public:
  explicit CursorReplyParser(ReportForm asked = ReportForm::Plain) : asked_(asked) {}

  // Answers true when this byte completed the answer: the extended report
  // where that alone was asked, else the plain one, which a terminal that
  // was asked both sends last.
  bool Feed(uint8_t byte);
  bool Complete() const { return complete_; }
  // Zero-based position from the answer: the extended report where one came.
  int Row() const;
  int Col() const;
  // Whether an extended report came: the terminal answers that question.
  bool Extended() const {
    const Report* answer = Answer();
    return answer != nullptr && answer->extended;
  }
  // Whether the bytes so far end inside what may become a report.
  bool InReport() const { return state_ != State::Ground; }
  // The bytes that were not the answer: the keys typed meanwhile, in order.
  // A report cut short is no key and is left out; a lone escape may be one.
  std::string Keys() const;

 private:
  enum class State { Ground, Escape, Params };
  struct Report {
    size_t start, end;  // in stream_
    bool extended;
    int row, col;
  };
  void Restart(uint8_t byte);
  const Report* Answer() const;
  // The reports that were the terminal's answers, not keys.
  std::vector<const Report*> Answers() const;

  ReportForm asked_;
  State state_ = State::Ground;
  std::string stream_;  // every byte fed
  size_t start_ = 0;    // where the sequence being read began
  bool extended_ = false;
  int numbers_[3] = {0, 0, 0};
  int index_ = 0;
  bool digits_ = false;
  bool complete_ = false;
  std::vector<Report> reports_;
};

enum class QueryResult {
  Answered,
  NoAnswer,  // nothing within the wait: the terminal does not answer
  NotAsked,  // not a good moment (typed keys waiting, not in the foreground)
};

struct CursorQuery {
  QueryResult result = QueryResult::NotAsked;
  int row = 0, col = 0;  // zero-based, when answered
  bool extended = false;  // answered in the extended form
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
// The question is asked in `form`.
CursorQuery AskCursorPosition(int fd, int waitMs, ReportForm form = ReportForm::Plain);

// Takes a report that came after the wait out of the input, if one has
// arrived by now, so that the program never reads it. The keys waiting with
// it were shown when they were typed: they go back without showing again.
// Answers whether a report was taken.
// `form` is the question's.
bool TakeLateReport(int fd, ReportForm form = ReportForm::Plain);

}  // namespace host
