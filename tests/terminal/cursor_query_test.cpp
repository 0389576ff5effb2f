// The cursor position report: found in pieces among typed keys, and asked
// of a real pseudo-terminal whose far end answers, dawdles or stays silent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/terminal/cursor_query.h"

namespace host {
namespace {

// One stream of bytes and what the parser must make of it. row and col count from 0 while a report
// counts from 1, so "\x1b[24;80R" is expected as 23 and 79.
struct ParseCase {
  const char* name;
  // The split only shows how the bytes might arrive: the loop below feeds them one at a time, so
  // the parser never sees where a piece ends.
  std::vector<std::string> pieces;
  bool complete;
  int row, col;
  // The bytes that must come back as typed input, in order. An unfinished report is dropped
  // ("ab\x1b[12;" leaves "ab"), but a lone escape or a finished sequence of another kind is kept.
  std::string keys;
};

TEST(CursorReplyParser, FindsTheReport) {
  // "\x9b" is a literal apart from "5;6R" because a hex escape takes in every hex digit after it,
  // and the 5 would become part of the number.
  const ParseCase cases[] = {
      {"whole", {"\x1b[24;80R"}, true, 23, 79, ""},
      {"byte by byte", {"\x1b", "[", "1", "2", ";", "3", "R"}, true, 11, 2, ""},
      {"eight-bit CSI", {"\x9b" "5;6R"}, true, 4, 5, ""},
      {"keys first", {"ab\x1b[A", "\x1b[2;2R"}, true, 1, 1, "ab\x1b[A"},
      {"keys after", {"\x1b[3;4Rxy"}, true, 2, 3, "xy"},
      {"escape key then report", {"\x1b\x1b[9;9R"}, true, 8, 8, "\x1b"},
      {"cut short: no key", {"ab\x1b[12;"}, false, 0, 0, "ab"},
      {"a lone escape may be a key", {"a\x1b"}, false, 0, 0, "a\x1b"},
      {"not a report", {"\x1b[12m"}, false, 0, 0, "\x1b[12m"},
      {"one number only", {"\x1b[5R"}, false, 0, 0, "\x1b[5R"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    CursorReplyParser parser;
    for (const std::string& piece : c.pieces)
      for (char b : piece) parser.Feed(static_cast<uint8_t>(b));
    EXPECT_EQ(parser.Complete(), c.complete);
    if (c.complete) {
      EXPECT_EQ(parser.Row(), c.row);
      EXPECT_EQ(parser.Col(), c.col);
    }
    // Asked only after the last byte, when the parser has to settle whether an unfinished tail was
    // a key or a piece of a report.
    EXPECT_EQ(parser.Keys(), c.keys);
  }
}

// Each question's answer among keys that look like one: Shift+F3 sends
// CSI 1 ; 2 R, a plain report of row 1, column 2.
struct FormCase {
  const char* name;
  ReportForm asked;
  std::string bytes;
  // extended is true only when the position came from the form with "?", and it must stay false
  // when no answer was complete.
  bool complete, extended;
  int row, col;
  std::string keys;
};

TEST(CursorReplyParser, FindsTheAnswerToEachQuestion) {
  const std::string shiftF3 = "\x1b[1;2R";
  // With Both, a second report of the same position is the other answer and is swallowed:
  // "\x1b[3;4R" twice leaves no keys. A plain report of another position, such as 1;2 beside ?3;4,
  // is given back as a key.
  const FormCase cases[] = {
      {"extended, the key before", ReportForm::Extended, shiftF3 + "\x1b[?7;9;1R", true, true, 6, 8, shiftF3},
      {"extended, the key after", ReportForm::Extended, "\x1b[?7;9R" + shiftF3, true, true, 6, 8, shiftF3},
      {"extended, only the key", ReportForm::Extended, shiftF3, false, false, 0, 0, shiftF3},
      {"plain, the key after", ReportForm::Plain, "\x1b[3;4R" + shiftF3, true, false, 2, 3, shiftF3},
      {"both, a terminal that answers both", ReportForm::Both, "\x1b[?3;4;1R\x1b[3;4R", true, true, 2, 3, ""},
      {"both, one that answers the plain one", ReportForm::Both, "\x1b[3;4Rab", true, false, 2, 3, "ab"},
      {"both, one that answers both plainly", ReportForm::Both, "\x1b[3;4R\x1b[3;4R", true, false, 2, 3, ""},
      {"both, the key with the answers", ReportForm::Both, shiftF3 + "\x1b[?3;4;1R\x1b[3;4R", true, true, 2, 3,
       shiftF3},
      {"extended, cut short", ReportForm::Extended, "a\x1b[?3;", false, false, 0, 0, "a"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    CursorReplyParser parser(c.asked);
    for (char b : c.bytes) parser.Feed(static_cast<uint8_t>(b));
    EXPECT_EQ(parser.Complete(), c.complete);
    EXPECT_EQ(parser.Extended(), c.extended);
    if (c.complete) {
      EXPECT_EQ(parser.Row(), c.row);
      EXPECT_EQ(parser.Col(), c.col);
    }
    EXPECT_EQ(parser.Keys(), c.keys);
  }
}

// The far end of a pseudo-terminal; the query runs in a child whose
// controlling terminal it is.
enum class FarEnd { Answers, AnswersInPieces, Silent, TypedAhead, ExtendedWithShiftF3 };

// Crosses the pipe from child to parent as raw bytes, so it must stay trivially copyable: a fixed
// array for the text, no std::string or pointer.
struct Outcome {
  QueryResult result;
  int row, col;
  bool modesRestored;
  long long elapsedMs;
  char inputAfter[32];  // what the program could still read afterwards
};

// Forks a child that asks on the slave side while this process plays the terminal on the master
// side, then returns what the child measured.
Outcome Ask(FarEnd far) {
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto send = [master](const char* bytes) {
    EXPECT_EQ(write(master, bytes, strlen(bytes)), static_cast<ssize_t>(strlen(bytes)));
  };
  if (far == FarEnd::TypedAhead) {
    send("k");
    // The tty takes input from the far end asynchronously.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    // TIOCSCTTY works only for a session leader that has no controlling terminal yet, so the new
    // session comes first.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    termios before{};
    tcgetattr(slave, &before);
    const auto start = std::chrono::steady_clock::now();
    const CursorQuery q = AskCursorPosition(
        slave, 200, far == FarEnd::ExtendedWithShiftF3 ? ReportForm::Extended : ReportForm::Plain);
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start).count();
    termios after{};
    tcgetattr(slave, &after);
    // Filled in before the modes are changed again below, so the comparison sees what the query
    // left behind. The empty braces zero inputAfter.
    Outcome out{q.result, q.row, q.col,
                before.c_lflag == after.c_lflag && before.c_cc[VMIN] == after.c_cc[VMIN], ms, {}};
    // Read what is left, without waiting for a line end.
    termios raw = after;
    // Without ICANON off, a key with no line end after it, like the "k" typed ahead, would not be
    // readable.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // VMIN 0 with VTIME 1 makes the read return after a tenth of a second when nothing is left,
    // instead of blocking.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(slave, TCSANOW, &raw);
    // Reads at most 31 bytes, so the last zero stays as the terminator EXPECT_STREQ needs.
    if (read(slave, out.inputAfter, sizeof out.inputAfter - 1) < 0) out.inputAfter[0] = 0;
    _exit(write(report[1], &out, sizeof out) == sizeof out ? 0 : 1);
  }
  // With the parent's copy closed, reading the master fails once the child is gone, so the loop
  // below cannot wait forever. Closing the pipe's write end does the same for the read of the
  // outcome.
  close(slave);
  close(report[1]);
  // Wait for the question, then answer it as this far end does.
  std::string asked;
  char c;
  // Matching on "6n" accepts the question with or without a "?" before the number. Keys typed
  // ahead mean no question is expected, so that case skips the wait.
  while (far != FarEnd::TypedAhead && asked.find("6n") == std::string::npos &&
         read(master, &c, 1) == 1)
    asked += c;
  if (far == FarEnd::Answers) send("\x1b[7;9R");
  // The user presses Shift+F3 as the question goes out.
  if (far == FarEnd::ExtendedWithShiftF3) send("\x1b[1;2R\x1b[?7;9;1R");
  if (far == FarEnd::AnswersInPieces) {
    // Adds up to "\x1b[10;20R", expected as 9 and 19. The R leaves about 80 ms after the first
    // piece, within the 200 given to the query.
    for (const char* piece : {"\x1b[", "1", "0;", "20", "R"}) {
      send(piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Outcome out{};
  EXPECT_EQ(read(report[0], &out, sizeof out), static_cast<ssize_t>(sizeof out));
  waitpid(child, nullptr, 0);
  // Only after the child has ended: closing the master hangs up the terminal it is using.
  close(master);
  close(report[0]);
  return out;
}

struct AskCase {
  const char* name;
  FarEnd far;
  QueryResult result;
  int row, col;
  const char* inputAfter;
};

TEST(AskCursorPosition, EachFarEnd) {
  const AskCase cases[] = {
      {"answers", FarEnd::Answers, QueryResult::Answered, 6, 8, ""},
      {"answers in pieces", FarEnd::AnswersInPieces, QueryResult::Answered, 9, 19, ""},
      {"stays silent", FarEnd::Silent, QueryResult::NoAnswer, 0, 0, ""},
      {"keys typed ahead are left alone", FarEnd::TypedAhead, QueryResult::NotAsked, 0, 0, "k"},
      {"a key like a report is a key", FarEnd::ExtendedWithShiftF3, QueryResult::Answered, 6, 8,
       "\x1b[1;2R"},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Ask(c.far);
    EXPECT_EQ(out.result, c.result);
    if (c.result == QueryResult::Answered) {
      EXPECT_EQ(out.row, c.row);
      EXPECT_EQ(out.col, c.col);
    }
    EXPECT_TRUE(out.modesRestored);
    EXPECT_STREQ(out.inputAfter, c.inputAfter);
    EXPECT_LT(out.elapsedMs, 600);  // the wait is bounded
    if (c.far == FarEnd::Silent) {
      // Shows that the query really waited for its 200 ms and did not give up early.
      EXPECT_GE(out.elapsedMs, 190);
    }
  }
}

}  // namespace
}  // namespace host
