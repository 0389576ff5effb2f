// The console control functions: attribute and colours, clearing, cursor,
// screen mode and background intensity.
#include "console/control_operations.h"
#include "console/console_state.h"
#include "package/call_frame.h"
#include "package/conversions.h"

namespace tl {

namespace {
constexpr uint16_t kScreen = 0;
}

// Replaces bit 7 as well as the colour: with attribute 0x17, colour 20 becomes 0x84 and gives
// 0x94; colour 7 afterwards gives 0x17 again.
void SetForeground(uint8_t c) {
  // Colours from 16 up are their value modulo 16 in the blinking form.
  if (c > 15) c = static_cast<uint8_t>((c & 0x0F) | 0x80);
  Console().attr = static_cast<uint8_t>((Console().attr & 0x70) | c);
}

// Colour 9 counts as 1, so attribute 0x07 becomes 0x17.
void SetBackground(uint8_t c) {
  Console().attr = static_cast<uint8_t>((Console().attr & 0x8F) | ((c & 0x07) << 4));
}

void MoveCursor(uint8_t x, uint8_t y) {
  if (x == 0 || y == 0) return;
  const ConsoleState& s = Console();
  // Worked out wider than a byte, so a large x cannot wrap back into the window. With a left edge
  // of 10, x = 3 is screen column 12.
  const unsigned column = x - 1u + s.windowLeft;
  const unsigned row = y - 1u + s.windowTop;
  if (column > s.windowRight || row > s.windowBottom) return;
  VioSetCurPos(static_cast<uint16_t>(row), static_cast<uint16_t>(column), kScreen);
}

void ClearWindow() {
  const ConsoleState& s = Console();
  BlankCell blank = MakeBlankCell();
  // Scrolling by the window's full height leaves only blank lines: rows 0 to 24 scroll by 25.
  VioScrollUp(s.windowTop, s.windowLeft, s.windowBottom, s.windowRight,
              static_cast<uint16_t>(s.windowBottom - s.windowTop + 1), blank.cell, kScreen);
  MoveCursor(1, 1);
}

// Scrolls a one-row area, from the cursor to the window's right edge, by one line; the cursor is
// not moved.
void ClearLineEnd() {
  uint16_t row = 0, column = 0;
  VioGetCurPos(&row, &column, kScreen);
  BlankCell blank = MakeBlankCell();
  VioScrollUp(row, column, row, Console().windowRight, 1, blank.cell, kScreen);
}

// Sets all eight bits at once, blink bit included, where the colour setters change only their own.
void CrtSetAttr(Call& call) { Console().attr = TextToByte(call.Arg(1)); }
void CrtGetAttr(Call& call) { call.Store(IntToText(Console().attr)); }
void CrtTextColor(Call& call) { SetForeground(TextToByte(call.Arg(1))); }
void CrtTextBackground(Call& call) { SetBackground(TextToByte(call.Arg(1))); }
void CrtClrScr(Call&) { ClearWindow(); }
void CrtClrEol(Call&) { ClearLineEnd(); }
void CrtWhereX(Call& call) { call.Store(IntToText(CursorColumn())); }
void CrtWhereY(Call& call) { call.Store(IntToText(CursorRow())); }

// Coordinates are cut to a byte before the window test: 258 counts as 2, and 256 as 0, which
// leaves the cursor alone.
void CrtGotoXY(Call& call) {
  const int32_t column = TextToInt(call.Arg(1));
  const int32_t row = TextToInt(call.Arg(2));
  MoveCursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

void CrtTextMode(Call& call) { SetScreenMode(TextToInt(call.Arg(1))); }

void Intensity(Call& call) {
  // Any nonzero byte counts as 1; text that is not a number reads as 0.
  VIOINTENSITY state{sizeof(VIOINTENSITY), 2, static_cast<uint16_t>(TextToByte(call.Arg(1)) == 0 ? 0 : 1)};
  VioSetState(&state, kScreen);
}

}  // namespace tl
