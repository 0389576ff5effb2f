// Turns changes of the screen model into ECMA-48 bytes for a terminal,
// tracking what the terminal has (cursor, pen) so that it sends no more
// than the change needs. It only produces bytes; the caller writes them.
//
// The terminal shows the model's upper-left part that fits on it. After
// Finish() the terminal's pen and character set are its default ones.
//
// A terminal without cursor addressing gets the text in order and nothing
// else: moves forward and down become the cells between and newlines, what
// would need a move up or a redraw is left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/terminal/glyphs.h"
#include "platform/linux/terminal/screen_model.h"
#include "platform/linux/terminal/terminal_caps.h"

namespace host {

// The terminal's graphic rendition: colours as ANSI numbers (0-15, 8-15
// the bright ones) or -1 for the terminal's default.
struct Pen {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  bool operator==(const Pen&) const = default;
};

// How the terminal draws a cell attribute, given the meaning of bit 7: the
// colours wherever it can show them, else the closest visible form.
Pen PenFor(uint8_t attr, bool brightBackground, const TerminalCaps& caps);

class Renderer {
 public:
  Renderer(const ScreenModel& model, const TerminalCaps& caps, int termCols, int termRows);

  void SetCaps(const TerminalCaps& caps);
  void SetTerminalSize(int cols, int rows);
  int TerminalCols() const { return termCols_; }
  int TerminalRows() const { return termRows_; }

  // Draws `count` model cells from (row, col) on, row after row.
  void DrawCells(int row, int col, int count);
  // Draws a rectangle of the model again.
  void DrawRect(const Rect& rect);
  // The model's rectangle has moved up by `lines`, freed lines in `fill`.
  void Scrolled(const Rect& rect, int lines, Cell fill);
  // Draws the whole screen again.
  void RedrawAll();
  // The meaning of bit 7 changed: draws the cells that have it, no others.
  void IntensityChanged();
  // Blanks the whole terminal in its default colours (a new mode).
  void ClearTerminal();
  void Bell();
  // Asks the terminal to become `cols` x `rows`; it may ignore it.
  void RequestSize(int cols, int rows);
  // Moves the terminal's cursor to the model's.
  void PlaceCursor();

  // Something else wrote to the terminal: cursor and pen are unknown.
  void Forget();
  // Something else may have written since the last batch: this batch does
  // not rely on what the terminal had before it, only on what it sets. A
  // batch already begun has relied on it or doubted it already.
  void Doubt() {
    if (out_.empty()) doubt_ = true;
  }
  // The terminal said where its cursor is.
  void CursorIs(int row, int col);
  // Where the terminal's cursor is cannot be known: it is taken to be the
  // model's, so that what is drawn at the cursor lands where the terminal's
  // cursor is, with moves relative to it.
  void CursorAtModelsIfUnknown();

  // Whether the terminal's cursor is at (row, col), as far as what was
  // sent says, no wrap pending.
  bool CursorAt(int row, int col) const {
    return CursorKnown() && !pendingWrap_ && row_ == row && col_ == col;
  }

  // The bytes of this batch, the pen put back to the default, valid until
  // the next Finish(); empties the batch, which keeps its memory.
  const std::string& Finish();
  bool Pending() const { return !out_.empty(); }

 private:
  int VisibleRows() const;
  int VisibleCols() const;
  bool Plain() const { return !caps_.cursorAddress; }
  void MoveTo(int row, int col);
  void MovePlain(int row, int col);
  void SetPen(const Pen& pen);
  void SetLineDrawing(bool on);
  Pen PenOf(uint8_t attr) const { return PenFor(attr, model_.BrightBackground(), caps_); }
  void PutCell(int row, int col, Cell cell);
  // Draws [c0, c1] of a visible row, erasing a blank tail where cheaper.
  void DrawRow(int row, int c0, int c1);
  bool Erasable(Cell cell) const;
  void EraseRun(int row, int c0, int c1, uint8_t attr);
  bool ScrollTerminal(int lines, Cell fill);
  void AppendNumber(int n);
  // Whether the cell goes on the run the last cell drawn began: its pen set,
  // the cursor right there, not the last column.
  bool ContinuesRun(int row, int col, Cell cell) const;
  // Appends the run's cells from (row, col) on, at most `most`; answers how
  // many.
  int AppendRun(int row, int col, int most);

  const ScreenModel& model_;
  TerminalCaps caps_;
  std::unique_ptr<GlyphTable> glyphs_;
  int termCols_, termRows_;
  std::string out_;
  std::string finished_;  // the last batch finished

  // What the terminal has.
  bool cursorKnown_ = false;
  bool pendingWrap_ = false;  // after the last column: at (row_, last), wrap pending
  int row_ = 0, col_ = 0;
  bool penKnown_ = true;  // terminals start in their default colours
  Pen pen_;
  bool lineDrawingKnown_ = true;  // ...and their normal character set
  bool lineDrawing_ = false;
  bool lineDrawingEnabled_ = false;  // enacs sent
  // Doubt(): only what this batch set is known; the flags say what it set.
  bool doubt_ = false, cursorSet_ = false, penSet_ = false;
  // The pen is the one of this attribute, set by the last cell drawn.
  bool inRun_ = false, runBright_ = false;
  uint8_t runAttr_ = 0;
  bool CursorKnown() const { return cursorKnown_ && (!doubt_ || cursorSet_); }
  bool PenKnown() const { return penKnown_ && (!doubt_ || penSet_); }
};

}  // namespace host
