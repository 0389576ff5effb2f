// A screen model and its renderer drawing into libvterm, a real terminal
// emulator of a chosen size, compared cell by cell.
#pragma once

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "platform/linux/codepage/cp866.h"
#include "platform/linux/terminal/renderer.h"
#include "platform/linux/terminal/screen_model.h"

namespace host {

// Terminals as their terminfo entries describe them.
inline TerminalCaps XtermCaps() {
  TerminalCaps caps;
  caps.backColorErase = true;
  caps.colors = 256;
  caps.eraseChars = true;
  caps.autoMarginSwitch = true;
  caps.nextLine = true;
  return caps;
}
inline TerminalCaps TmuxCaps() {  // no bce, no ech
  TerminalCaps caps;
  caps.colors = 256;
  caps.nextLine = true;
  return caps;
}
inline TerminalCaps EightColorCaps() {
  TerminalCaps caps = XtermCaps();
  caps.colors = 8;
  return caps;
}
inline TerminalCaps MonochromeCaps() {  // vt100: bold, blink, reverse, no nel
  TerminalCaps caps = TmuxCaps();
  caps.colors = 0;
  caps.nextLine = false;
  return caps;
}
inline TerminalCaps WrapAtOnceCaps(bool marginSwitch) {  // am without xenl
  TerminalCaps caps = TmuxCaps();
  caps.eatNewline = false;
  caps.autoMarginSwitch = marginSwitch;
  return caps;
}

struct VTermView {
  VTermView(int cols, int rows, bool utf8 = true) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, utf8 ? 1 : 0);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    state = vterm_obtain_state(vt);
  }
  ~VTermView() { vterm_free(vt); }
  VTermView(const VTermView&) = delete;
  VTermView& operator=(const VTermView&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermScreenCell At(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state, &pos);
    return pos;
  }
  static int ColorIndex(const VTermColor& color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
      return -1;
    return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -2;
  }

  VTerm* vt;
  VTermScreen* screen;
  VTermState* state;
};

// Whether `bytes` leave the terminal's scroll region the whole screen: the
// last DECSTBM in them, if any, is the reset one.
inline bool RegionReset(const std::string& bytes) {
  bool reset = true;
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t p = at + 2;
    while (p < bytes.size() && ((bytes[p] >= '0' && bytes[p] <= '9') || bytes[p] == ';')) ++p;
    if (p < bytes.size() && bytes[p] == 'r') reset = p == at + 2;
  }
  return reset;
}

// The terminal shows the model: every visible cell its character in its
// colours, the cursor the model's (clipped to the terminal), the pen the
// default one, and the scroll region the whole screen (`sent`: every byte
// the terminal received).
inline void ExpectShows(const ScreenModel& model, const VTermView& view, const TerminalCaps& caps,
                        const std::string& sent, const std::string& label) {
  SCOPED_TRACE(label);
  int termRows = 0, termCols = 0;
  vterm_get_size(view.vt, &termRows, &termCols);
  int mismatches = 0;
  for (int r = 0; r < std::min(model.Rows(), termRows) && mismatches < 5; ++r) {
    for (int c = 0; c < std::min(model.Cols(), termCols) && mismatches < 5; ++c) {
      if (!caps.eatNewline && caps.autoMargin && !caps.autoMarginSwitch && r == termRows - 1 &&
          c == termCols - 1)
        continue;  // that terminal cannot show its last cell
      const Cell want = model.At(r, c);
      const VTermScreenCell got = view.At(r, c);
      const char32_t glyph = Cp866Glyph(want.ch);
      const char32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
      const Pen pen = PenFor(want.attr, model.BrightBackground(), caps);
      // Bold and blink do not show on a blank.
      const bool blank = glyph == U' ';
      const bool same = shown == glyph && VTermView::ColorIndex(got.fg, true) == pen.fg &&
                        VTermView::ColorIndex(got.bg, false) == pen.bg &&
                        (blank || static_cast<bool>(got.attrs.blink) == pen.blink) &&
                        (blank || static_cast<bool>(got.attrs.bold) == pen.bold) &&
                        static_cast<bool>(got.attrs.reverse) == pen.reverse;
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "cell " << r << "," << c << ": want U+" << std::hex
                      << static_cast<uint32_t>(glyph) << " attr 0x" << int{want.attr}
                      << ", terminal shows U+" << static_cast<uint32_t>(shown) << std::dec
                      << " fg " << VTermView::ColorIndex(got.fg, true) << " bg "
                      << VTermView::ColorIndex(got.bg, false) << " blink " << got.attrs.blink;
      }
    }
  }
  const VTermPos cursor = view.Cursor();
  EXPECT_EQ(cursor.row, std::min(model.CursorRow(), termRows - 1));
  EXPECT_EQ(cursor.col, std::min(model.CursorCol(), termCols - 1));
  VTermValue value{};
  vterm_state_get_penattr(view.state, VTERM_ATTR_FOREGROUND, &value);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&value.color)) << "pen left coloured";
  vterm_state_get_penattr(view.state, VTERM_ATTR_BACKGROUND, &value);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&value.color)) << "pen left coloured";
  vterm_state_get_penattr(view.state, VTERM_ATTR_BLINK, &value);
  EXPECT_FALSE(value.boolean) << "pen left blinking";
  EXPECT_TRUE(RegionReset(sent)) << "scroll region left behind";
}

class Rig {
 public:
  Rig(int cols, int rows, const TerminalCaps& caps, int termCols, int termRows)
      : model(cols, rows), renderer(model, caps, termCols, termRows), view(termCols, termRows),
        caps_(caps) {}

  void Write(int row, int col, const std::string& cp866, uint8_t attr) {
    const int n = model.Write(row, col, reinterpret_cast<const uint8_t*>(cp866.data()),
                              static_cast<int>(cp866.size()), attr);
    renderer.DrawCells(row, col, n);
  }
  void Scroll(const Rect& rect, int lines, Cell fill) {
    model.ScrollUp(rect, lines, fill);
    renderer.Scrolled(rect, lines, fill);
  }
  void SetBright(bool on) {
    model.SetBrightBackground(on);
    renderer.IntensityChanged();
  }
  // Ends a call: the cursor goes home and the bytes reach the terminal.
  std::string Send(bool placeCursor = true) {
    if (placeCursor) renderer.PlaceCursor();
    std::string bytes = renderer.Finish();
    // The tty's output processing, as on a terminal whose modes are the usual.
    std::string wire;
    for (char b : bytes) wire += b == '\n' && caps_.newlineReturns ? std::string("\r\n") : std::string(1, b);
    view.Feed(wire);
    sent += bytes;
    return bytes;
  }

  // Every visible cell shows the model's character in its colours, the
  // cursor is the model's, the terminal's pen is its default again and no
  // scroll region is left behind.
  void ExpectMirrored(const std::string& label) {
    ExpectShows(model, view, caps_, sent, label);
  }

  ScreenModel model;
  Renderer renderer;
  VTermView view;
  std::string sent;

 private:
  TerminalCaps caps_;
};

}  // namespace host
