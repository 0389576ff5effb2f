// The text screen as the programs see it: a grid of cells (a code page 866
// byte and an attribute), the cursor and the meaning of attribute bit 7.
// It knows nothing of terminals; the renderer mirrors it onto one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A rectangle of cells, corners included, in zero-based screen coordinates.
struct Rect {
  int top, left, bottom, right;
  int Height() const { return bottom - top + 1; }
  int Width() const { return right - left + 1; }
};

class ScreenModel {
 public:
  static constexpr int kMaxSide = 255;

  ScreenModel(int cols, int rows);

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  bool Contains(int row, int col) const {
    return row >= 0 && row < rows_ && col >= 0 && col < cols_;
  }
  // Out of range reads as a blank in the default attribute.
  Cell At(int row, int col) const { return Contains(row, col) ? RowCells(row)[col] : Cell{}; }

  // The cells of a row on the screen, left to right.
  const Cell* RowCells(int row) const { return &cells_[Stored(row) * cols_]; }
  // New size (clamped to 1..255), keeping what fits at the upper left; new
  // cells are blanks in 0x07 and the cursor is pulled inside.
  void Resize(int cols, int rows);

  // Writes `count` bytes from (row, col) on, going on at the start of the
  // next row and stopping at the end of the screen. Answers the cells
  // written.
  int Write(int row, int col, const uint8_t* chars, int count, uint8_t attr);
  // Moves the rectangle's contents up by `lines` and fills the freed lines
  // with `fill`; `lines` not less than the height blanks it all. The
  // rectangle must lie on the screen.
  void ScrollUp(const Rect& rect, int lines, Cell fill);

  int CursorRow() const { return cursorRow_; }
  int CursorCol() const { return cursorCol_; }
  void SetCursor(int row, int col);

  // Bit 7 of an attribute: blink (false) or bright background (true).
  bool BrightBackground() const { return brightBackground_; }
  void SetBrightBackground(bool on) { brightBackground_ = on; }

 private:
  // The rows are kept as a ring: the screen's top row is stored row top_,
  // so that a scroll of the whole screen moves no cells.
  size_t Stored(int row) const {
    const int stored = row + top_;
    return static_cast<size_t>(stored < rows_ ? stored : stored - rows_);
  }
  Cell& CellAt(int row, int col) { return cells_[Stored(row) * cols_ + col]; }

  int cols_, rows_;
  int top_ = 0;
  std::vector<Cell> cells_;
  int cursorRow_ = 0, cursorCol_ = 0;
  bool brightBackground_ = false;
};

}  // namespace host
