// The renderer's bytes fed to libvterm: what the user would see.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/terminal/vterm_rig.h"

namespace host {
namespace {

TerminalCaps Caps(int colors, BrightColors bright = BrightColors::kCodes) {
  TerminalCaps caps;
  caps.colors = colors;
  caps.bright = bright;
  return caps;
}

// The low four bits of attr are the text colour and bits 4 to 6 the background; bit 7 is blink, or
// a bright background when bright is set. In want, -1 is the terminal's own colour, and the flags
// after the two colours are bold, blink and reverse.
struct PenCase {
  const char* name;
  uint8_t attr;
  bool bright;
  TerminalCaps caps;
  Pen want;
};

// PC attributes count blue as 1 and red as 4, the terminal the other way round, so bits 0 and 2 of
// a colour swap. 0x1E is text 14 on background 1: 14 is 8 + 6 and 6 becomes 3, which gives 11,
// while 1 becomes 4.
TEST(PenFor, MapsAttributesToTerminalColours) {
  TerminalCaps plain = Caps(0);
  plain.cursorAddress = false;
  TerminalCaps noRenditions = Caps(0);
  noRenditions.bold = noRenditions.reverse = noRenditions.blink = false;
  const PenCase cases[] = {
      {"default grey on black is the terminal's own", 0x07, false, Caps(256), {-1, -1, false, false}},
      {"blue and red swap places", 0x14, false, Caps(256), {1, 4, false, false}},
      {"bright yellow on blue", 0x1E, false, Caps(256), {11, 4, false, false}},
      {"black on black is still black", 0x00, false, Caps(256), {0, 0, false, false}},
      {"bit 7 blinks", 0x9F, false, Caps(256), {15, 4, false, true}},
      {"bit 7 brightens the background", 0x9F, true, Caps(256), {15, 12, false, false}},
      {"blinking default colours", 0x87, false, Caps(256), {-1, -1, false, true}},
      {"bright default background", 0x87, true, Caps(256), {7, 8, false, false}},
      // Eight colours in the entry, sixteen on the screen (xterm, screen).
      {"xterm's eight: bright text", 0x1E, false, Caps(8), {11, 4, false, false}},
      {"xterm's eight: bright background", 0x9F, true, Caps(8), {15, 12, false, false}},
      // The Linux console: bright text, a bright background only as blink.
      {"console: bright text", 0x1E, false, Caps(8, BrightColors::kMixed), {11, 4, false, false}},
      {"console: bright background", 0x9F, true, Caps(8, BrightColors::kMixed), {15, 4, false, true}},
      // Truly eight colours: bold text, dark backgrounds.
      {"eight only: bright text is bold", 0x1E, false, Caps(8, BrightColors::kBold), {3, 4, true, false}},
      {"eight only: no bright background", 0x9F, true, Caps(8, BrightColors::kBold), {7, 4, true, false}},
      // No colours at all (vt100): a light background is reverse video.
      {"no colours: a grey bar is reverse", 0x70, false, Caps(0), {-1, -1, false, false, true}},
      {"no colours: cyan bar, blue text", 0x31, false, Caps(0), {-1, -1, false, false, true}},
      {"no colours: bright text is bold", 0x1E, false, Caps(0), {-1, -1, true, false}},
      {"no colours: a bright bar under dark text", 0x80, true, Caps(0), {-1, -1, false, false, true}},
      {"no colours: blink", 0xF0, false, Caps(0), {-1, -1, false, true, true}},
      {"no colours, no renditions", 0x70, false, noRenditions, {-1, -1, false, false}},
      {"plain text", 0xF9, false, plain, {-1, -1, false, false}},
  };
  for (const PenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PenFor(c.attr, c.bright, c.caps), c.want);
  }
}

struct Terminal {
  const char* name;
  TerminalCaps caps;
};
// RandomCallsStayMirrored draws its terminal with pick(0, 3), so the number of entries here and
// that range must change together.
const Terminal kTerminals[] = {
    {"xterm (bce, ech)", XtermCaps()},
    {"tmux (no bce)", TmuxCaps()},
    {"eight colours", EightColorCaps()},
    {"no colours", MonochromeCaps()},
};

class EachTerminal : public ::testing::TestWithParam<Terminal> {};
INSTANTIATE_TEST_SUITE_P(Renderer, EachTerminal, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return "t" + std::to_string(info.index); });

TEST_P(EachTerminal, ColouredTextAndTheLastColumn) {
  Rig rig(20, 5, GetParam().caps, 20, 5);
  rig.Write(0, 0, "Hello", 0x1E);
  rig.Write(0, 17, "abcdef", 0x4F);  // runs past the right edge into row 1
  // From column 15 of 20 only "botto" has cells; the sixth letter falls off the end of the last
  // row. Filling the last cell must not make the terminal scroll.
  rig.Write(4, 15, "bottom", 0x70);  // the bottom-right cell
  rig.model.SetCursor(2, 3);
  rig.Send();
  rig.ExpectMirrored(GetParam().name);
  EXPECT_EQ(rig.view.At(1, 2).chars[0], U'f');
}

TEST_P(EachTerminal, ControlBytesAreDrawnAsSymbols) {
  Rig rig(40, 4, GetParam().caps, 40, 4);
  std::string all;
  // One byte per column from 0 on, so a control byte's column on row 1 equals its value: tab 9,
  // escape 27. With the six bytes added afterwards the text is 38 long and fits the 40 columns.
  for (int b = 0; b < 32; ++b) all += static_cast<char>(b);
  all += '\x7f';
  all += "\xc9\xcd\xbb\x80\xff";  // box drawing, Cyrillic A, no-break space
  rig.Write(1, 0, all, 0x07);
  rig.Send();
  rig.ExpectMirrored(GetParam().name);
  EXPECT_EQ(rig.view.At(1, 9).chars[0], U'\u25CB');   // tab: a small circle
  EXPECT_EQ(rig.view.At(1, 27).chars[0], U'\u2190');  // escape: an arrow
  // A control byte of the text sent as it is would be obeyed, not drawn. The cast to uint8_t
  // matters because UTF-8 bytes in a signed char are negative and would fail the comparison with
  // 0x20.
  for (char byte : rig.sent) {
    const auto b = static_cast<uint8_t>(byte);
    EXPECT_TRUE(b >= 0x20 || b == 0x1b || b == '\r' || b == '\n' || b == '\b') << int{b};
  }
}

TEST_P(EachTerminal, WholeScreenScrollsAndClears) {
  // 0x07 leaves blank cells in the terminal's own colours; 0x1F wants a blue background in them,
  // which a terminal without bce does not give when it scrolls or erases.
  for (uint8_t fill : {0x07, 0x1F}) {
    Rig rig(12, 4, GetParam().caps, 12, 4);
    for (int r = 0; r < 4; ++r) rig.Write(r, 0, std::string(12, static_cast<char>('a' + r)), 0x2E);
    rig.Send();
    rig.Scroll(Rect{0, 0, 3, 11}, 1, Cell{' ', fill});
    rig.Send();
    rig.ExpectMirrored(std::string(GetParam().name) + " scroll one, fill " + std::to_string(fill));
    rig.Scroll(Rect{0, 0, 3, 11}, 0xFFFF, Cell{' ', fill});
    rig.Send();
    rig.ExpectMirrored(std::string(GetParam().name) + " blank all, fill " + std::to_string(fill));
  }
}

TEST_P(EachTerminal, RectangleScrollIsRedrawn) {
  Rig rig(10, 5, GetParam().caps, 10, 5);
  for (int r = 0; r < 5; ++r) rig.Write(r, 0, "0123456789", static_cast<uint8_t>(0x10 * r + 7));
  // Rect is top, left, bottom, right: in columns 2 to 6, row 2 moves to row 1, row 3 to row 2, and
  // row 3 is filled. The columns on either side must stay, so scrolling whole lines of the
  // terminal would be wrong.
  rig.Scroll(Rect{1, 2, 3, 6}, 1, Cell{' ', 0x40});
  rig.Scroll(Rect{0, 8, 4, 9}, 2, Cell{'x', 0x07});
  rig.Send();
  rig.ExpectMirrored(GetParam().name);
}

// The attributes in the model stay the same here; only the meaning of bit 7 changes. The text in
// 0x1F lacks that bit, and the spaces in 0xC7 show it by their background alone.
TEST_P(EachTerminal, IntensityRedrawsTheScreen) {
  Rig rig(16, 3, GetParam().caps, 16, 3);
  rig.Write(0, 0, "blink", 0x9F);
  rig.Write(1, 0, "plain", 0x1F);
  rig.Write(2, 10, "   ", 0xC7);
  rig.Send();
  rig.ExpectMirrored("blinking");
  rig.SetBright(true);
  rig.Send();
  rig.ExpectMirrored("bright backgrounds");
  rig.SetBright(false);
  rig.Send();
  rig.ExpectMirrored("blinking again");
}

// The logical screen and the terminal differ in size.
struct SizeCase {
  const char* name;
  int cols, rows, termCols, termRows;
};

class EachSize : public ::testing::TestWithParam<SizeCase> {};
INSTANTIATE_TEST_SUITE_P(Renderer, EachSize,
                         ::testing::Values(SizeCase{"screen taller and wider", 30, 12, 20, 8},
                                           SizeCase{"screen smaller", 10, 4, 20, 8},
                                           SizeCase{"screen wider only", 30, 8, 20, 8},
                                           SizeCase{"same size", 20, 8, 20, 8}),
                         [](const auto& info) { return "s" + std::to_string(info.index); });

TEST_P(EachSize, ShownClippedAndScrolled) {
  const SizeCase& s = GetParam();
  for (const Terminal& t : kTerminals) {
    Rig rig(s.cols, s.rows, t.caps, s.termCols, s.termRows);
    for (int r = 0; r < s.rows; ++r)
      rig.Write(r, 0, std::string(s.cols, static_cast<char>('A' + r)), static_cast<uint8_t>(r));
    // This cell may lie off the terminal: 30 by 12 on 20 by 8 puts the cursor at row 11, column
    // 29, and the visible part must still be mirrored.
    rig.model.SetCursor(s.rows - 1, s.cols - 1);
    rig.Send();
    rig.ExpectMirrored(std::string(s.name) + ", " + t.name + ": drawn");
    // With 10 by 4 on 20 by 8 this is the whole logical screen but only a corner of the terminal,
    // so the scroll must leave the rest of the terminal alone.
    rig.Scroll(Rect{0, 0, s.rows - 1, s.cols - 1}, 1, Cell{' ', 0x1F});
    rig.Send();
    rig.ExpectMirrored(std::string(s.name) + ", " + t.name + ": scrolled");
    // Nothing was drawn outside the logical screen.
    for (int r = 0; r < s.termRows; ++r)
      for (int c = 0; c < s.termCols; ++c)
        if (r >= s.rows || c >= s.cols) {
          EXPECT_EQ(rig.view.At(r, c).chars[0], 0u) << r << "," << c;
        }
  }
}

TEST(Renderer, SendsNothingTwice) {
  Rig rig(80, 25, XtermCaps(), 80, 25);
  // Tells the renderer where the terminal's cursor stands, so that the first text needs no move.
  // Send(false) leaves the cursor where the text ends; Send() also takes it to the model's cursor.
  rig.renderer.CursorIs(0, 0);
  rig.Write(0, 0, "abc", 0x07);
  EXPECT_EQ(rig.Send(false), "abc");
  rig.Write(0, 3, "def", 0x07);
  EXPECT_EQ(rig.Send(false), "def");  // no move: the cursor is there
  rig.Write(0, 6, "gh", 0x1E);
  rig.Write(0, 8, "ij", 0x1E);
  // Both writes use one pen, so they join behind a single sequence: 0x1E is pen 11 on 4, sent as
  // 93 (90 + 3) and 44 (40 + 4). The reset at the end returns the terminal to its own colours
  // between sends.
  EXPECT_EQ(rig.Send(false), "\x1b[93;44mghij\x1b[m");  // one colour change
  rig.model.SetCursor(0, 10);
  EXPECT_EQ(rig.Send(), "");
  rig.model.SetCursor(1, 0);
  EXPECT_EQ(rig.Send(), "\n");  // the tty adds the return
}

TEST(Renderer, LastColumnNeverLeftToAutowrap) {
  Rig rig(10, 3, TmuxCaps(), 10, 3);
  rig.renderer.CursorIs(0, 0);
  rig.Write(0, 0, "0123456789", 0x07);
  rig.Write(1, 0, "x", 0x07);
  // After the tenth character this terminal holds its wrap back, so the line feed moves down one
  // row, not two, and x lands on row 1 by an explicit move.
  EXPECT_EQ(rig.Send(false), "0123456789\nx");
  rig.Write(0, 9, "y", 0x07);  // pending wrap, then elsewhere on the same row
  rig.Write(0, 2, "z", 0x07);
  rig.model.SetCursor(0, 3);
  rig.Send();
  rig.ExpectMirrored("after the last column");
}

// A full bottom row and the scroll behind it, as a row of CrtWrite leaves
// them: NEL where the entry has it, a return and a line feed elsewhere.
TEST(Renderer, ScrollFromTheLastRowIsNextLineWhereTheTerminalHasIt) {
  for (const bool nextLine : {true, false}) {
    SCOPED_TRACE(nextLine ? "nel" : "no nel");
    TerminalCaps caps = TmuxCaps();
    caps.nextLine = nextLine;
    Rig rig(10, 3, caps, 10, 3);
    rig.view.Feed("\x1b[3;1H");
    rig.renderer.CursorIs(2, 0);
    rig.Write(2, 0, "0123456789", 0x07);
    rig.Scroll(Rect{0, 0, 2, 9}, 1, Cell{' ', 0x07});
    rig.model.SetCursor(2, 0);
    // The line ending alone does the scroll, with no row redrawn. The literal is split because E
    // is a hex digit and would otherwise be read as part of the \x escape.
    EXPECT_EQ(rig.Send(), nextLine ? "0123456789\x1b" "E" : "0123456789\r\n");
    rig.ExpectMirrored("after the scroll");
    rig.Write(2, 0, "abc", 0x07);  // and the next row lands on the new last row
    rig.model.SetCursor(2, 3);
    EXPECT_EQ(rig.Send(), "abc");
    rig.ExpectMirrored("the next row");
  }
}

TEST(Renderer, ForgottenCursorIsPlacedAbsolutely) {
  Rig rig(20, 5, XtermCaps(), 20, 5);
  rig.renderer.CursorIs(0, 0);
  // Fed straight to the view, so the renderer does not see it: the cursor has moved and the pen is
  // red. Forget tells the renderer that it can rely on neither.
  rig.view.Feed("\x1b[3;7Hsomeone else\x1b[31m");  // another program writes
  rig.renderer.Forget();
  rig.Write(4, 0, "mine", 0x07);
  rig.model.SetCursor(4, 4);
  rig.Send();
  EXPECT_EQ(rig.view.At(4, 0).chars[0], U'm');
  // -1 is the default colour: the red must be reset before text in 0x07. ExpectMirrored would not
  // do here, since the other program's text is on the terminal but not in the model.
  EXPECT_EQ(VTermView::ColorIndex(rig.view.At(4, 0).fg, true), -1);
}

// libvterm always keeps a pending wrap; terminals that wrap at once are
// checked by their bytes: the bottom-right cell must not scroll them.
TEST(Renderer, BottomRightCellOnATerminalThatWrapsAtOnce) {
  for (bool marginSwitch : {true, false}) {
    ScreenModel model(4, 2);
    Renderer renderer(model, WrapAtOnceCaps(marginSwitch), 4, 2);
    renderer.CursorIs(0, 0);
    // DrawCells gets only a position and a count and takes the text from the model, so the model
    // has to be written first.
    model.Write(0, 0, reinterpret_cast<const uint8_t*>("abcdefgh"), 8, 0x07);
    renderer.DrawCells(0, 0, 8);
    // The eight letters fill 4 by 2, with h in the bottom-right cell. Where the margin can be
    // switched, h goes out with autowrap off; elsewhere it is left undrawn, since drawing it would
    // scroll the screen. From d to e the terminal wraps by itself.
    EXPECT_EQ(renderer.Finish(), marginSwitch ? "abcdefg\x1b[?7lh\x1b[?7h" : "abcdefg");
  }
}

// Random calls on random terminals, compared after each one.
TEST(Renderer, RandomCallsStayMirrored) {
  std::mt19937 random(20240611);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 60; ++round) {
    const Terminal& t = kTerminals[pick(0, 3)];
    const int cols = pick(1, 30), rows = pick(1, 12);
    const int termCols = pick(0, 2) == 0 ? cols : pick(1, 30);
    const int termRows = pick(0, 2) == 0 ? rows : pick(1, 12);
    Rig rig(cols, rows, t.caps, termCols, termRows);
    for (int step = 0; step < 40; ++step) {
      std::string label = std::string(t.name) + " round " + std::to_string(round) + " step " +
                          std::to_string(step) + ": ";
      const int op = pick(0, 9);
      const auto attr = static_cast<uint8_t>(pick(0, 3) == 0 ? 0x07 : pick(0, 255));
      if (op < 5) {
        std::string text;
        // Any byte, or mostly printable ASCII with the bytes on either side
        // of it now and then, which the renderer takes a word at a time.
        const bool ascii = pick(0, 1) == 1;
        static constexpr uint8_t kEdges[] = {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF};
        for (int i = pick(1, cols * 2); i > 0; --i)
          text += static_cast<char>(!ascii ? pick(0, 255)
                                    : pick(0, 9) ? pick(0x20, 0x7E)
                                                 : kEdges[pick(0, static_cast<int>(std::size(kEdges)) - 1)]);
        rig.Write(pick(0, rows - 1), pick(0, cols - 1), text, attr);
        label += "write";
      } else if (op < 8) {
        const int top = pick(0, rows - 1), left = pick(0, cols - 1);
        const Rect rect{top, left, pick(0, 3) == 0 ? rows - 1 : pick(top, rows - 1),
                        pick(0, 3) == 0 ? cols - 1 : pick(left, cols - 1)};
        const Rect whole{0, 0, rows - 1, cols - 1};
        rig.Scroll(pick(0, 1) ? whole : rect, pick(1, rows + 1),
                   Cell{static_cast<uint8_t>(pick(0, 3) ? ' ' : 'x'), attr});
        label += "scroll";
      } else if (op == 8) {
        rig.SetBright(!rig.model.BrightBackground());
        label += "intensity";
      } else {
        label += "foreign output";
        // zz overwrites cells the model still holds, and reverse video stays on. Forget covers the
        // cursor and the pen but does not bring those cells back, hence the RedrawAll after it.
        rig.view.Feed("\x1b[1;1Hzz\x1b[7m");
        rig.renderer.Forget();
        rig.renderer.RedrawAll();
      }
      rig.model.SetCursor(pick(0, rows - 1), pick(0, cols - 1));
      rig.Send();
      rig.ExpectMirrored(label);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// "ab" has bit 7 and "cd" does not. The other program's Z sits on the c and its line on row 1;
// both survive only if SetBright leaves those cells undrawn. The background under "ab" becomes 12,
// bright blue (8 + 4).
TEST(Renderer, IntensityDrawsOnlyTheCellsWithBit7) {
  Rig rig(20, 3, XtermCaps(), 20, 3);
  rig.Write(0, 0, "ab", 0x9F);
  rig.Write(0, 2, "cd", 0x1F);
  rig.Send();
  rig.view.Feed("\x1b[2;1Hsay line\x1b[1;3HZ");  // another program's text
  rig.renderer.Forget();
  rig.SetBright(true);
  rig.Send();
  EXPECT_EQ(rig.view.At(1, 0).chars[0], U's');
  EXPECT_EQ(rig.view.At(0, 2).chars[0], U'Z');
  EXPECT_EQ(VTermView::ColorIndex(rig.view.At(0, 0).bg, false), 12);
}

// The terminal of TERM=dumb: text and newlines, in the order written.
TEST(Renderer, PlainTextWithoutCursorAddressing) {
  TerminalCaps caps;
  caps.colors = 0;
  caps.cursorAddress = false;
  caps.eatNewline = false;  // dumb: am without xenl
  caps.bold = caps.reverse = caps.blink = false;
  ScreenModel model(10, 3);
  Renderer renderer(model, caps, 10, 3);
  auto write = [&](int row, int col, const std::string& text, uint8_t attr) {
    model.Write(row, col, reinterpret_cast<const uint8_t*>(text.data()),
                static_cast<int>(text.size()), attr);
    renderer.DrawCells(row, col, static_cast<int>(text.size()));
  };
  write(0, 0, "one", 0x1E);
  model.SetCursor(1, 0);
  renderer.PlaceCursor();
  write(1, 0, "0123456789", 0x9F);  // the terminal wraps by itself
  write(2, 0, "x", 0x07);
  model.ScrollUp(Rect{0, 0, 2, 9}, 1, Cell{});  // a line feed on the bottom row
  renderer.Scrolled(Rect{0, 0, 2, 9}, 1, Cell{});
  model.SetCursor(2, 2);
  renderer.PlaceCursor();
  write(2, 2, "y", 0x07);
  renderer.IntensityChanged();
  renderer.Scrolled(Rect{0, 0, 2, 9}, 3, Cell{});  // a clear
  model.SetCursor(0, 0);
  renderer.PlaceCursor();
  // The move to row 1 gives the first newline; row 1 then fills and wraps without one, so x
  // follows directly. The scroll gives the second, and the move to column 2 is made of two spaces.
  // The intensity change, the clear and the move home together add only the last newline.
  EXPECT_EQ(renderer.Finish(), "one\n0123456789x\n  y\n");
}

}  // namespace
}  // namespace host
