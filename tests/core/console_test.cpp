/*
 * Drives the console functions by name against a fake screen that logs the video calls it receives
 * as text. Many of the tests compare that log whole, so the order and the arguments of the driver
 * calls are pinned along with the result. The window and the current attribute live in
 * tl::Console(), while cells, cursor and failure switch live in fake::screen. Both outlive a
 * single test, so each fixture resets them first. One fixture also runs the startup and opens the
 * output channel; the other leaves the startup to the test body.
 */
#include <gtest/gtest.h>

#include "console/console_output.h"
#include "console/console_state.h"
#include "tests/core/fakes/fakes.h"
#include "tests/core/rexx_call.h"

using test::Call;
using Calls = std::vector<std::string>;

namespace {

// A process that has loaded the library onto the fake screen.
class Console : public testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    Start();
  }
  // Starts over with a fresh console state but leaves the fake screen as it is, so a test can
  // resize the screen and call this again. The log is cleared last, because the startup makes
  // video calls of its own that would otherwise head the expected lists.
  void Start() {
    tl::Console() = tl::ConsoleState{};
    tl::ConsoleStartup();
    tl::OpenConsoleOutput(tl::StandardOutput());
    fake::calls.clear();
  }
  static std::string Attr() { return Call("CrtGetAttr").Result(); }
  // The assertion returns from this helper only, so after a failure the calling test still runs
  // on.
  static void Do(const char* function, std::vector<test::Arg> args = {}) {
    ASSERT_EQ(Call(function, args).answer, 0u) << function;
  }
  static std::string S(int n) { return std::to_string(n); }
};

// Stops short of ConsoleStartup, so that a test can prepare the screen which the startup will
// read.
class Startup : public testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    tl::Console() = tl::ConsoleState{};
  }
};

TEST_F(Startup, TakesTheAttributeUnderTheCursorWithoutBit7) {
  fake::screen.cursorRow = 3;
  fake::screen.cursorColumn = 5;
  // 0x9F without bit 7 is 0x1F. The cell is two bytes, character and attribute, which is the
  // length 2 in the expected VioReadCellStr call.
  fake::screen.SetCell(3, 5, 'x', 0x9F);
  tl::ConsoleStartup();
  EXPECT_EQ(tl::Console().startAttr, 0x1F);
  EXPECT_EQ(tl::Console().attr, 0x1F);
  EXPECT_EQ(tl::Console().windowRight, 79);
  EXPECT_EQ(tl::Console().windowBottom, 24);
  EXPECT_EQ(fake::calls, (Calls{"VioGetMode(cb=34)", "VioGetCurPos()", "VioGetCurPos()", "VioReadCellStr(2,3,5)"}));
}

TEST_F(Startup, GraphicsScreenIsSwitchedToMode3BeforeTheAttributeIsRead) {
  fake::screen.fbType = 3;
  // This 0x1F must not survive: the mode switch replaces the cells, the scroll blanks them with
  // attribute 0x00, and only then is the cell under the cursor read, which gives 0.
  fake::screen.SetCell(0, 0, 'x', 0x1F);
  tl::ConsoleStartup();
  EXPECT_EQ(fake::CallsStartingWith("VioSetMode"),
            (Calls{"VioSetMode(cb=34,fbType=1,color=4,col=80,row=25,hres=720,vres=400)"}));
  EXPECT_EQ(fake::CallsStartingWith("VioScrollUp"), (Calls{"VioScrollUp(0,0,65535,65535,65535,' ',0x00)"}));
  EXPECT_EQ(tl::Console().startAttr, 0);
  EXPECT_EQ(tl::Console().attr, 0);
}

TEST_F(Startup, FailingScreenStillGivesAUsableState) {
  // With mode, cursor and cell all unreadable, the attribute falls back to 7.
  fake::screen.failing = true;
  tl::ConsoleStartup();
  EXPECT_EQ(tl::Console().attr, 7);
}

// The requested text is the tail of the logged VioSetMode call, after the cb field.
struct ModeCase {
  int32_t mode;
  uint16_t adapter;
  const char* requested;
};

TEST_F(Startup, ScreenModeNumbers) {
  // The low byte selects the mode, and an unknown one such as 42 is taken as 3. Bit 8 asks for
  // more rows: 259 is 256 + 3 and gives 50 rows on adapter 3, 43 on adapter 2 and 25 on adapters 1
  // and 0. 515 is 512 + 3, has bit 8 clear and stays at 25 rows. -1 has low byte 255 and bit 8
  // set, so it behaves like 259.
  const ModeCase cases[] = {
      {0, 3, "fbType=5,color=4,col=40,row=25,hres=360,vres=400"},
      {1, 3, "fbType=1,color=4,col=40,row=25,hres=360,vres=400"},
      {2, 3, "fbType=5,color=4,col=80,row=25,hres=720,vres=400"},
      {3, 3, "fbType=1,color=4,col=80,row=25,hres=720,vres=400"},
      {7, 3, "fbType=0,color=0,col=80,row=25,hres=720,vres=350"},
      {42, 3, "fbType=1,color=4,col=80,row=25,hres=720,vres=400"},
      {259, 3, "fbType=1,color=4,col=80,row=50,hres=720,vres=400"},
      {259, 2, "fbType=1,color=4,col=80,row=43,hres=640,vres=350"},
      {259, 1, "fbType=1,color=4,col=80,row=25,hres=720,vres=400"},
      {259, 0, "fbType=1,color=4,col=80,row=25,hres=720,vres=400"},
      {515, 3, "fbType=1,color=4,col=80,row=25,hres=720,vres=400"},
      {-1, 3, "fbType=1,color=4,col=80,row=50,hres=720,vres=400"},
      {257, 3, "fbType=1,color=4,col=40,row=50,hres=720,vres=400"},
      {256, 2, "fbType=5,color=4,col=40,row=43,hres=640,vres=350"},
      {263, 2, "fbType=0,color=0,col=80,row=43,hres=720,vres=350"},
      {263, 3, "fbType=0,color=0,col=80,row=50,hres=720,vres=350"},
  };
  for (const ModeCase& c : cases) {
    // Resetting inside the loop empties the log, so each comparison sees the request of its own
    // case alone.
    fake::Reset();
    fake::screen.adapter = c.adapter;
    tl::SetScreenMode(c.mode);
    EXPECT_EQ(fake::CallsStartingWith("VioSetMode"), (Calls{std::string("VioSetMode(cb=34,") + c.requested + ")"}))
        << "mode " << c.mode << " adapter " << c.adapter;
  }
}

TEST_F(Console, TextModeBlanksInTheStartAttributeAndFollowsTheModeSet) {
  fake::screen.adapter = VIO_ADAPTER_VGA;
  // Colour 14 is set only to be lost: the mode change goes back to the start attribute, 7.
  Do("CrtTextColor", {S(14)});
  Do("CrtTextMode", {S(259)});
  EXPECT_EQ(Attr(), "7");
  EXPECT_EQ(tl::Console().windowBottom, 49);
  // The mode is read again after it was set, and the window comes from that second read: 50 rows
  // give a bottom row of 49.
  EXPECT_EQ(fake::calls, (Calls{"VioGetMode(cb=34)", "VioGetConfig(0,cb=32)",
                                "VioSetMode(cb=34,fbType=1,color=4,col=80,row=50,hres=720,vres=400)",
                                "VioGetMode(cb=34)", "VioScrollUp(0,0,65535,65535,65535,' ',0x07)"}));
  // The fake fills a newly set mode with attribute 0x5A, so 0x07 in the last cell proves that the
  // blanking reached the corner.
  EXPECT_EQ(fake::screen.Attr(49, 79), 0x07);
}

TEST_F(Console, RefusedModeKeepsTheOldWindow) {
  // A width of 100 tells the two sources apart: the old screen would give a right edge of 99, the
  // 80 columns requested by mode 3 give 79.
  fake::screen.Resize(100, 30);
  Start();
  fake::screen.failing = true;
  Do("CrtTextMode", {S(3)});
  EXPECT_EQ(tl::Console().windowRight, 79);  // the request stays in the record when the read fails too
  fake::screen.failing = false;
}

// The attribute goes in as a number and is compared as the decimal text that CrtGetAttr returns.
struct AttrCase {
  const char* function;
  uint8_t before;
  const char* argument;
  const char* after;
};

TEST_F(Console, AttributeArithmetic) {
  // A text colour replaces bits 0 to 3 and bit 7, and keeps the background. Colours above 15 set
  // bit 7: 30 on 0x1F keeps 0x10, takes 14 from the low four bits and adds 0x80, giving 0x9E or
  // 158. Colour 14 on 0x9F clears bit 7 and gives 0x1E or 30. A background uses three bits and
  // keeps bit 7: 12 becomes 4, so 0x0E turns into 0x4E or 78. Words count as 0, and 300 wraps to
  // 44.
  const AttrCase cases[] = {
      {"CrtSetAttr", 7, "30", "30"},          {"CrtSetAttr", 7, "300", "44"},
      {"CrtSetAttr", 7, "word", "0"},         {"CrtTextColor", 0x9F, "14", "30"},
      {"CrtTextColor", 0x1F, "30", "158"},    {"CrtTextColor", 0x1F, "255", "159"},
      {"CrtTextColor", 0x1F, "blue", "16"},   {"CrtTextColor", 0x9F, "15", "31"},
      {"CrtTextColor", 0x1F, "16", "144"},    {"CrtTextColor", 0x1F, "31", "159"},
      {"CrtTextBackground", 0x0E, "12", "78"},
      {"CrtTextBackground", 0x8E, "1", "158"}, {"CrtTextBackground", 0xFF, "0", "143"},
  };
  for (const AttrCase& c : cases) {
    tl::Console().attr = c.before;
    Do(c.function, {std::string(c.argument)});
    EXPECT_EQ(Attr(), c.after) << c.function << " " << c.argument << " on " << int(c.before);
  }
  // Still the result of the last case, 0x8F. Surplus arguments do not disturb the answer.
  EXPECT_EQ(Call("CrtGetAttr", {S(1), S(2)}).Result(), "143");
}

// The arguments are one-based text; row and column are the zero-based driver position and are read
// only when moves is true.
struct GotoCase {
  const char* x;
  const char* y;
  bool moves;
  int row, column;
};

TEST_F(Console, GotoXYStaysInsideTheWindow) {
  // Coordinates are cut to a byte before the window check, so 257 and -255 both act as 1, while
  // 256 becomes 0 and is refused. A position outside the window is ignored, not moved to the
  // nearest edge, hence the empty log expected for it.
  const GotoCase cases[] = {{"80", "25", true, 24, 79}, {"81", "25", false, 0, 0}, {"80", "26", false, 0, 0},
                            {"0", "1", false, 0, 0},    {"1", "0", false, 0, 0},   {"257", "1", true, 0, 0},
                            {"256", "1", false, 0, 0},  {"-255", "2", true, 1, 0}, {"x", "1", false, 0, 0},
                            {"1", "1", true, 0, 0},     {"$A", "$3", true, 2, 9}};
  for (const GotoCase& c : cases) {
    fake::calls.clear();
    Do("CrtGotoXY", {std::string(c.x), std::string(c.y)});
    Calls expected;
    if (c.moves) expected.push_back("VioSetCurPos(" + S(c.row) + "," + S(c.column) + ")");
    EXPECT_EQ(fake::calls, expected) << c.x << "," << c.y;
  }
}

TEST_F(Console, ClrScrBlanksTheWindowAndHomesTheCursor) {
  tl::Console().attr = 0x1E;
  fake::screen.cursorRow = 10;
  fake::screen.cursorColumn = 10;
  // The argument is surplus and ignored. The scroll count of 25 is the full window height, so no
  // old row remains.
  Do("CrtClrScr", {S(5)});
  EXPECT_EQ(fake::calls, (Calls{"VioScrollUp(0,0,24,79,25,' ',0x1E)", "VioSetCurPos(0,0)"}));
  EXPECT_EQ(Call("CrtWhereX").Result(), "1");
  EXPECT_EQ(Call("CrtWhereY").Result(), "1");
}

TEST_F(Console, ClrEolBlanksFromTheCursorToTheRightEdge) {
  fake::screen.cursorRow = 4;
  // At the last column the range to blank is a single cell. The neighbour at column 78 and the
  // cursor position must both stay as they were.
  fake::screen.cursorColumn = 79;
  fake::screen.SetCell(4, 78, 'a', 7);
  fake::screen.SetCell(4, 79, 'b', 7);
  tl::Console().attr = 0x20;
  Do("CrtClrEol");
  EXPECT_EQ(fake::calls, (Calls{"VioGetCurPos()", "VioScrollUp(4,79,4,79,1,' ',0x20)"}));
  EXPECT_EQ(fake::screen.Char(4, 78), 'a');
  EXPECT_EQ(fake::screen.Attr(4, 79), 0x20);
  EXPECT_EQ(fake::screen.cursorColumn, 79);
}

TEST_F(Console, WhereXYAreOneBased) {
  fake::screen.cursorRow = 24;
  fake::screen.cursorColumn = 79;
  EXPECT_EQ(Call("CrtWhereX").Result(), "80");
  EXPECT_EQ(Call("CrtWhereY", {S(1)}).Result(), "25");
}

TEST_F(Console, IntensityFlag) {
  // The flag is cut to a byte and then reduced to 0 or 1: 256 gives 0, while -1 becomes 255 and
  // gives 1.
  const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 1}, {"2", 1}, {"256", 0}, {"abc", 0}, {"-1", 1}};
  for (auto [flag, fs] : cases) {
    fake::calls.clear();
    Do("Intensity", {std::string(flag)});
    EXPECT_EQ(fake::calls, (Calls{"VioSetState(cb=6,type=2,fs=" + S(fs) + ")"})) << flag;
  }
}

// Text output.

TEST_F(Console, WriteWithNoArgumentsWritesNothing) {
  // Without arguments not even the cursor is read, and CrtWriteLn adds no line end.
  Do("CrtWrite");
  Do("CrtWriteLn");
  EXPECT_TRUE(fake::calls.empty());
}

TEST_F(Console, EachArgumentIsOneBlockWithOneCursorReadAndSet) {
  fake::screen.cursorRow = 2;
  fake::screen.cursorColumn = 3;
  Do("CrtWrite", {std::string("ab"), std::string("cd")});
  // The second block starts at column 5 because it reads back the cursor that the first one set.
  EXPECT_EQ(fake::calls, (Calls{"VioGetCurPosForText(2)", "VioWrtCharStrAtt(\"ab\",2,2,3,0x07)", "VioSetCurPos(2,5)",
                                "VioGetCurPosForText(2)", "VioWrtCharStrAtt(\"cd\",2,2,5,0x07)", "VioSetCurPos(2,7)"}));
}

TEST_F(Console, WriteLnEndsEveryArgumentWithALineEnd) {
  fake::screen.cursorColumn = 10;
  // The empty second argument still gets its line end, which takes the cursor from row 1 to row 2
  // without a text call.
  Do("CrtWriteLn", {std::string("one"), std::string("")});
  EXPECT_EQ(fake::calls, (Calls{"VioGetCurPos()", "VioWrtCharStrAtt(\"one\",3,0,10,0x07)", "VioSetCurPos(1,0)",
                                "VioGetCurPos()", "VioSetCurPos(2,0)"}));
  EXPECT_EQ(fake::screen.RowText(0).substr(10, 3), "one");
}

TEST_F(Console, EmptyArgumentWritesNothingButStillSetsTheCursor) {
  Do("CrtWrite", {std::string("")});
  EXPECT_EQ(fake::calls, (Calls{"VioGetCurPos()", "VioSetCurPos(0,0)"}));
}

TEST_F(Console, WrapsAtTheRightEdgeAtOnce) {
  fake::screen.cursorRow = 5;
  fake::screen.cursorColumn = 78;
  Do("CrtWrite", {std::string("xy")});
  // Filling column 79 moves the cursor to the next row within the same write, not when a further
  // character arrives.
  EXPECT_EQ(fake::calls, (Calls{"VioGetCurPosForText(2)", "VioWrtCharStrAtt(\"xy\",2,5,78,0x07)", "VioSetCurPos(6,0)"}));
  EXPECT_EQ(fake::screen.Char(5, 79), 'y');
}

TEST_F(Console, FullBottomRowScrollsAndLeavesTheCursorAtTheLeftEdge) {
  fake::screen.cursorRow = 24;
  // The marker in row 1 has to turn up in row 0, which shows that the window moved by exactly one
  // line. The 80 characters move from row 24 to row 23, and the freed row takes the current
  // attribute.
  fake::screen.SetCell(1, 0, 'L', 7);
  tl::Console().attr = 0x4F;
  Do("CrtWrite", {std::string(80, 'r')});
  EXPECT_EQ(fake::calls, (Calls{"VioGetCurPosForText(80)", "VioWrtCharStrAtt(\"" + std::string(80, 'r') + "\",80,24,0,0x4F)",
                                "VioScrollUp(0,0,24,79,1,' ',0x4F)", "VioSetCurPos(24,0)"}));
  EXPECT_EQ(fake::screen.Char(0, 0), 'L');
  EXPECT_EQ(fake::screen.Char(23, 0), 'r');
  EXPECT_EQ(fake::screen.RowText(24), std::string(80, ' '));
  EXPECT_EQ(fake::screen.Attr(24, 0), 0x4F);
}

// Ordinary characters gather into a run that goes out in one call. Line feed, carriage return and
// backspace end the run and move the position; a bell sounds at once and leaves the run whole, so
// "ab", bell, "cd" is written as "abcd" after the bell. Texts without any of these four characters
// read the cursor through VioGetCurPosForText, the others through VioGetCurPos. The last literal
// is split because a hex escape would swallow the digits that follow it.
TEST_F(Console, ControlCharacters) {
  struct ControlCase {
    const char* name;
    std::string text;
    int startRow, startColumn;
    Calls expected;
  } cases[] = {
      {"line feed keeps the column", "\n", 3, 7, {"VioGetCurPos()", "VioSetCurPos(4,7)"}},
      {"line feed on the bottom row scrolls", "\n", 24, 7,
       {"VioGetCurPos()", "VioScrollUp(0,0,24,79,1,' ',0x07)", "VioSetCurPos(24,7)"}},
      {"carriage return", "ab\rc", 3, 7,
       {"VioGetCurPos()", "VioWrtCharStrAtt(\"ab\",2,3,7,0x07)", "VioWrtCharStrAtt(\"c\",1,3,0,0x07)",
        "VioSetCurPos(3,1)"}},
      {"backspace at the left edge", "\bz", 3, 0,
       {"VioGetCurPos()", "VioWrtCharStrAtt(\"z\",1,3,0,0x07)", "VioSetCurPos(3,1)"}},
      {"backspace overwrites", "ab\bc", 3, 0,
       {"VioGetCurPos()", "VioWrtCharStrAtt(\"ab\",2,3,0,0x07)", "VioWrtCharStrAtt(\"c\",1,3,1,0x07)",
        "VioSetCurPos(3,2)"}},
      {"bell comes before the run", "ab\acd", 3, 0,
       {"VioGetCurPos()", "VioWrtTTY(1,7)", "VioWrtCharStrAtt(\"abcd\",4,3,0,0x07)", "VioSetCurPos(3,4)"}},
      {"tab and escape are characters", "\t\x1b", 3, 0,
       {"VioGetCurPosForText(2)", "VioWrtCharStrAtt(\"\t\x1b\",2,3,0,0x07)", "VioSetCurPos(3,2)"}},
      // Past the first sixteen bytes, and bytes below 14 that are characters.
      {"line feed after a block of text", "0123456789abcdef\x01\x0cgh\nz", 3, 0,
       {"VioGetCurPos()", "VioWrtCharStrAtt(\"0123456789abcdef\x01\x0cgh\",20,3,0,0x07)",
        "VioWrtCharStrAtt(\"z\",1,4,20,0x07)", "VioSetCurPos(4,21)"}},
      {"return inside the first sixteen", "ab\rcdefghijklmnopq", 3, 0,
       {"VioGetCurPos()", "VioWrtCharStrAtt(\"ab\",2,3,0,0x07)",
        "VioWrtCharStrAtt(\"cdefghijklmnopq\",15,3,0,0x07)", "VioSetCurPos(3,15)"}},
      {"low characters only", "\x01\x09\x0b\x0c\x0e" "0123456789abcdef", 3, 0,
       {"VioGetCurPosForText(21)", "VioWrtCharStrAtt(\"\x01\x09\x0b\x0c\x0e" "0123456789abcdef\",21,3,0,0x07)",
        "VioSetCurPos(3,21)"}},
  };
  for (auto& c : cases) {
    // Restarting takes the attribute from the cell where the previous case left the cursor. That
    // stays 7 because the cases write in attribute 7 only.
    Start();
    fake::screen.cursorRow = static_cast<uint16_t>(c.startRow);
    fake::screen.cursorColumn = static_cast<uint16_t>(c.startColumn);
    Do("CrtWrite", {c.text});
    EXPECT_EQ(fake::calls, c.expected) << c.name;
  }
}

TEST_F(Console, LongArgumentsReachTheDriverIn128CharacterBlocks) {
  std::string text(200, 'a');
  // Index 127 is the last character of the first block and lands at row 1, column 47, since 80 +
  // 47 = 127. The 200 characters end at row 2, column 40.
  text[127] = 'B';
  Do("CrtWrite", {text});
  EXPECT_EQ(fake::CallsStartingWith("VioGetCurPos").size(), 2u);
  EXPECT_EQ(fake::screen.Char(1, 47), 'B');
  EXPECT_EQ(fake::screen.cursorRow, 2);
  EXPECT_EQ(fake::screen.cursorColumn, 40);

  Start();
  // Start does not move the cursor, so it is sent home by hand before the second write.
  fake::screen.cursorRow = fake::screen.cursorColumn = 0;
  Do("CrtWrite", {std::string(300, 'c')});
  EXPECT_EQ(fake::screen.cursorRow, 3);
  EXPECT_EQ(fake::screen.cursorColumn, 15);  // 255 characters, the rest cut
}

TEST_F(Console, TextKeepsTheAttributeOfItsWrite) {
  Do("CrtSetAttr", {S(0x1E)});
  Do("CrtWrite", {std::string("a")});
  Do("CrtSetAttr", {S(0x70)});
  Do("CrtWrite", {std::string("b")});
  EXPECT_EQ(fake::screen.Attr(0, 0), 0x1E);
  EXPECT_EQ(fake::screen.Attr(0, 1), 0x70);
}

TEST_F(Console, FailingScreenStillAnswersZero) {
  fake::screen.failing = true;
  // The same text goes to all five functions, including those that take no argument. A refused
  // video call must not turn into an error answer to the caller.
  for (const char* f : {"CrtWrite", "CrtWriteLn", "CrtClrScr", "CrtClrEol", "CrtWhereX"})
    EXPECT_EQ(Call(f, {std::string("text")}).answer, 0u) << f;
  fake::screen.failing = false;
}

TEST_F(Console, ClosingTouchesNoScreenAndAClosedChannelWritesNothing) {
  tl::CloseConsoleOutput();
  EXPECT_TRUE(fake::calls.empty());
  // Do also checks that the answer is 0, so a write to a closed channel is dropped without an
  // error and without reading the cursor.
  Do("CrtWrite", {std::string("lost")});
  EXPECT_TRUE(fake::calls.empty());
}

}  // namespace
