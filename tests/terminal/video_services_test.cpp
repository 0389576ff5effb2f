// The video services on a real pseudo-terminal, whose far end (libvterm)
// shows what they write and answers cursor queries at once, late or never:
// what a user at the end of a fast or a slow link sees.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/terminal/terminfo.h"
#include "platform/linux/terminal/video_call_end.h"
#include "platform/linux/terminal/video_load.h"
#include "platform/video.h"
#include "tests/terminal/pty_session.h"

namespace host {
namespace {

// What the library's start-up asks of the video services, ended as the
// entry point ends it.
void Load() {
  const ConsoleLoading loading;
  struct Ended {
    ~Ended() { VideoCallEnded(); }
  } ended;
  VIOMODEINFO mode{};
  mode.cb = sizeof mode;
  VioGetMode(&mode, 0);
  uint16_t row = 0, col = 0;
  VioGetCurPos(&row, &col, 0);
  VioGetCurPos(&row, &col, 0);
  uint8_t cell[2];
  uint16_t length = sizeof cell;
  VioReadCellStr(cell, &length, row, col, 0);
}

// A call of the package that answers the cursor (CrtWhereX), then its end.
std::string Where() {
  uint16_t row = 0, col = 0;
  VioGetCurPos(&row, &col, 0);
  VideoCallEnded();
  return std::to_string(row) + "," + std::to_string(col);
}

// The interpreter's `say`: straight to standard output.
void Say(const std::string& line) {
  if (write(1, line.data(), line.size()) < 0) {}
}

// What the console driver asks for one write: the cursor, the runs of
// characters wrapped at the right edge, a scroll at the bottom, the cursor.
void CrtWrite(const std::string& text, uint8_t attr) {
  VIOMODEINFO mode{};
  mode.cb = sizeof mode;
  VioGetMode(&mode, 0);
  uint16_t row = 0, col = 0;
  VioGetCurPos(&row, &col, 0);
  size_t at = 0;
  while (at < text.size()) {
    const size_t n = std::min<size_t>(text.size() - at, mode.col - col);
    VioWrtCharStrAtt(text.data() + at, static_cast<uint16_t>(n), row, col, &attr, 0);
    at += n;
    col = static_cast<uint16_t>(col + n);
    if (col == mode.col) {
      col = 0;
      if (row + 1 == mode.row) {
        const uint8_t blank[2] = {' ', attr};
        VioScrollUp(0, 0, static_cast<uint16_t>(mode.row - 1), static_cast<uint16_t>(mode.col - 1),
                    1, blank, 0);
      } else {
        ++row;
      }
    }
  }
  VioSetCurPos(row, col, 0);
  VideoCallEnded();
}

std::string Row(const VTermView& view, int row, int cols) {
  std::string text;
  for (int c = 0; c < cols; ++c) {
    const uint32_t ch = view.At(row, c).chars[0];
    text += ch == 0 ? ' ' : static_cast<char>(ch);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(VideoServices, StartUpAsksNothing) {
  for (const char* term : {"xterm-256color", "dumb"}) {
    SCOPED_TRACE(term);
    SessionSetup setup;
    setup.term = term;
    PtySession session(setup, FarEnd{}, [](int) {
      Load();
      return std::string("loaded");
    });
    EXPECT_EQ(session.Report(0), "loaded");
    EXPECT_EQ(session.queries, 0);
  }
}

TEST(VideoServices, NeverAsksATerminalThatCannotAnswer) {
  SessionSetup setup;
  setup.term = "dumb";
  PtySession session(setup, FarEnd{}, [](int) {
    Load();
    Say("x\r\n");
    return Where();
  });
  EXPECT_EQ(session.queries, 0);
  EXPECT_EQ(session.LeftInInput(), "");
}

// A say, then a write: the write lands after the say whatever the link.
TEST(VideoServices, SlowLinks) {
  for (int delay : {0, 250, 1000}) {
    SCOPED_TRACE("answers after " + std::to_string(delay) + " ms");
    PtySession session(SessionSetup{}, FarEnd{delay, true}, [](int) {
      Load();
      Say("hello\r\n");
      CrtWrite("X", 0x1E);
      return Where();
    });
    EXPECT_EQ(session.Report(0), "1,1");
    EXPECT_EQ(Row(session.view, 0, 80), "hello");
    EXPECT_EQ(Row(session.view, 1, 80), "X");
    EXPECT_EQ(session.queries, 1);
    EXPECT_FALSE(session.ReportShown());
    EXPECT_EQ(session.LeftInInput(), "");
    EXPECT_TRUE(session.ModesRestored());
  }
}

TEST(VideoServices, SilentTerminalIsAskedOnce) {
  PtySession session(SessionSetup{}, FarEnd{0, false}, [](int) {
    Load();
    CrtWrite("a", 0x07);
    Say("b\r\n");
    CrtWrite("c", 0x07);
    return Where();
  });
  EXPECT_EQ(session.queries, 1);
  EXPECT_EQ(session.LeftInInput(), "");
  EXPECT_TRUE(session.ModesRestored());
}

// Later than the wait: the next call takes the report out of the input, so
// that the program's next read never sees it.
TEST(VideoServices, LateAnswerIsTakenFromTheInput) {
  PtySession session(SessionSetup{}, FarEnd{2600, true}, [](int) {
    Load();
    const std::string first = Where();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string second = Where();
    // Until well after the report came, so that it could be read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return first + " " + second;
  });
  // The second call took the late report and asked again, waiting longer.
  EXPECT_EQ(session.queries, 2);
  EXPECT_EQ(session.LeftInInput(), "");
  EXPECT_TRUE(session.ModesRestored());
}

// A report that came late tells how slow the link is: the terminal is asked
// again, with a wait that fits, so that every later answer is right.
TEST(VideoServices, LateAnswerMakesTheNextWaitLonger) {
  PtySession session(SessionSetup{}, FarEnd{2600, true}, [](int) {
    Load();
    Where();  // no answer within the first wait
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    std::string answers;
    for (const char* line : {"one\r\n", "two\r\n  "}) {
      Say(line);
      answers += Where() + " ";
    }
    return answers;
  });
  // The late report was echoed at the top ("^[[1;1R" on row 0): the says
  // come after it. The first answer after it is asked with the longer wait.
  EXPECT_EQ(session.Report(0), "1,0 2,2 ");
  EXPECT_EQ(session.LeftInInput(), "");
  EXPECT_TRUE(session.ModesRestored());
}

// How often `text` occurs in `in`.
int Count(const std::string& in, const std::string& text) {
  int n = 0;
  for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
  return n;
}

// Keys typed while the question waits in vain, or with a reply cut short:
// they are left in the input once, in order, echoed once, however many
// calls follow; no part of the reply is left or shown.
TEST(VideoServices, KeysTypedDuringTheQuestionShowOnce) {
  struct Case {
    const char* name;
    FarEnd far;
  };
  FarEnd silent(0, false), cut(100, true);
  silent.typedWhenAsked = cut.typedWhenAsked = "ab";
  cut.answerCutTo = 5;
  for (const Case& c : {Case{"no answer", silent}, Case{"answer cut short", cut}}) {
    SCOPED_TRACE(c.name);
    PtySession session(SessionSetup{}, c.far, [](int) {
      Load();
      const std::string where = Where();
      for (int i = 0; i < 30; ++i) CrtWrite("x", 0x07);
      return where;
    });
    EXPECT_EQ(session.queries, 1);
    EXPECT_EQ(Count(session.received, "ab"), 1) << ::testing::PrintToString(session.received);
    EXPECT_EQ(session.LeftInInput(), "6162");  // "ab"
    EXPECT_FALSE(session.ReportShown());
    EXPECT_EQ(Count(session.received, "[1;"), 0);
    EXPECT_TRUE(session.ModesRestored());
  }
}

// Two programs of one pipeline on one terminal: each gets its own answer.
TEST(VideoServices, PipelineAsksInTurn) {
  SessionSetup setup;
  setup.programs = 2;
  PtySession session(setup, FarEnd{150, true}, [](int n) {
    Load();
    CrtWrite(n == 0 ? "a" : "b", 0x07);
    return Where();
  });
  // Each knows where its own write left the cursor.
  EXPECT_EQ(session.queries, 2);
  const std::string row = Row(session.view, 0, 80);
  ASSERT_TRUE(row == "ab" || row == "ba") << row;
  EXPECT_EQ(session.Report(0), row == "ab" ? "0,1" : "0,2");
  EXPECT_EQ(session.Report(1), row == "ab" ? "0,2" : "0,1");
  EXPECT_FALSE(session.ReportShown());
  EXPECT_EQ(session.LeftInInput(), "");
  EXPECT_TRUE(session.ModesRestored());
}

TEST(VideoServices, StandardOutputWithoutControllingTerminal) {
  SessionSetup setup;
  setup.controlling = false;
  PtySession session(setup, FarEnd{}, [](int) {
    Load();
    const uint8_t attr = 0x1E;
    VioWrtCharStrAtt("hi", 2, 2, 3, &attr, 0);
    VioSetCurPos(2, 5, 0);
    VideoCallEnded();
    return std::string("done");
  });
  EXPECT_EQ(Row(session.view, 2, 80), "   hi");
  EXPECT_EQ(session.view.Cursor().row, 2);
  EXPECT_EQ(session.view.Cursor().col, 5);
  EXPECT_EQ(session.queries, 0);  // its reports could go to another program
}

// Closes every regular file the process holds but `keep`.
void CloseFilesBut(int keep) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  std::vector<int> files;
  while (const dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    struct stat st {};
    if (fd > 2 && fd != keep && fd != dirfd(dir) && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      files.push_back(fd);
  }
  closedir(dir);
  for (int fd : files) close(fd);
}

// Writing a log file between two writes is not output on the terminal; a
// say is, and so is a command's output.
TEST(VideoServices, OnlyOutputOnTheTerminalIsForeign) {
  char path[] = "/tmp/tlfunc-log-XXXXXX";
  const int log = mkstemp(path);
  ASSERT_GE(log, 0);
  PtySession session(SessionSetup{}, FarEnd{}, [log](int) {
    // Files the test runner left open are shared with processes that write
    // to them, so their growth is not this program's: the package would
    // rightly ask. The program's own log is its only file.
    CloseFilesBut(log);
    Load();
    CrtWrite("a", 0x07);
    for (int i = 0; i < 5; ++i) {
      if (write(log, "log line\n", 9) != 9) return std::string("log failed");
      CrtWrite("b", 0x07);
    }
    Say("s\r\n");
    CrtWrite("c", 0x07);
    // A command the program runs and waits for.
    if (std::system("printf 'cmd\\r\\n'") != 0) return std::string("command failed");
    CrtWrite("d", 0x07);
    return Where();
  });
  close(log);
  unlink(path);
  // The first position, after the say, after the command.
  EXPECT_EQ(session.queries, 3) << ::testing::PrintToString(session.received);
  EXPECT_EQ(Row(session.view, 0, 80), "abbbbbs");
  EXPECT_EQ(Row(session.view, 1, 80), "ccmd");
  EXPECT_EQ(Row(session.view, 2, 80), "d");
  EXPECT_EQ(session.Report(0), "2,1");
}

// A move after output that is not the package's lands where it should,
// with no question asked: it says the whole position.
TEST(VideoServices, MoveAfterForeignOutputLandsRight) {
  PtySession session(SessionSetup{}, FarEnd{}, [](int) {
    Load();
    CrtWrite("a", 0x07);
    Say("said\r\n");
    VioSetCurPos(3, 7, 0);
    VideoCallEnded();
    Say("Z");
    return std::string("done");
  });
  EXPECT_EQ(session.queries, 1);  // the first position only
  EXPECT_EQ(Row(session.view, 3, 80), "       Z");
}

// The model, dumped cell by cell through the services themselves.
std::string DumpModel() {
  VIOMODEINFO mode{};
  mode.cb = sizeof mode;
  VioGetMode(&mode, 0);
  std::string cells(static_cast<size_t>(mode.col) * mode.row * 2, '\0');
  uint16_t length = static_cast<uint16_t>(cells.size());
  VioReadCellStr(reinterpret_cast<uint8_t*>(cells.data()), &length, 0, 0, 0);
  uint16_t row = 0, col = 0;
  VioGetCurPos(&row, &col, 0);
  std::string hex = std::to_string(mode.col) + " " + std::to_string(mode.row) + " " +
                    std::to_string(row) + " " + std::to_string(col) + " ";
  for (char b : cells) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(b));
    hex += two;
  }
  return hex;
}

ScreenModel ModelFrom(const std::string& dump) {
  int cols = 1, rows = 1, row = 0, col = 0, used = 0;
  std::sscanf(dump.c_str(), "%d %d %d %d %n", &cols, &rows, &row, &col, &used);
  ScreenModel model(cols, rows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const size_t at = static_cast<size_t>(used) + 4 * (static_cast<size_t>(r) * cols + c);
      if (at + 4 > dump.size()) return model;
      const uint8_t ch = static_cast<uint8_t>(std::stoi(dump.substr(at, 2), nullptr, 16));
      const uint8_t attr = static_cast<uint8_t>(std::stoi(dump.substr(at + 2, 2), nullptr, 16));
      model.Write(r, c, &ch, 1, attr);
    }
  }
  model.SetCursor(row, col);
  return model;
}

// Writes in colour that wrap and scroll, on the whole terminal and on a
// logical screen shorter than it (scrolled in a region): the terminal shows
// the model, in its default colours and without a region afterwards.
TEST(VideoServices, TerminalShowsTheModel) {
  for (int rows : {25, 20}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    for (const char* term : {"xterm-256color", "tmux-256color"}) {
      SCOPED_TRACE(term);
      SessionSetup setup;
      setup.term = term;
      PtySession session(setup, FarEnd{}, [rows](int) {
        Load();
        if (rows != 25) {
          VIOMODEINFO mode{};
          mode.cb = sizeof mode;
          VioGetMode(&mode, 0);
          mode.row = static_cast<uint16_t>(rows);
          VioSetMode(&mode, 0);
        }
        VioSetCurPos(static_cast<uint16_t>(rows - 3), 10, 0);
        std::string text;
        for (int i = 0; i < 300; ++i) text += static_cast<char>('!' + i % 90);
        CrtWrite(text, 0x1E);
        CrtWrite("plain", 0x07);
        CrtWrite(text.substr(0, 120), 0x4F);
        const uint8_t blank[2] = {' ', 0x2A};
        VioScrollUp(2, 5, 6, 30, 2, blank, 0);  // a rectangle: redrawn from the model
        VideoCallEnded();
        return DumpModel();
      });
      std::optional<TerminalCaps> caps = LoadTerminfo(term);
      ASSERT_TRUE(caps.has_value());
      const ScreenModel model = ModelFrom(session.Report(0));
      EXPECT_EQ(model.Rows(), rows);
      ExpectShows(model, session.view, *caps, session.received, "after the writes");
    }
  }
}

}  // namespace
}  // namespace host
