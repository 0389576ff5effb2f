#include "platform/linux/terminal/screen_model.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/linux/terminal/cell_lanes.h"

namespace host {

namespace {
int ClampSide(int n) { return std::clamp(n, 1, ScreenModel::kMaxSide); }
}  // namespace

ScreenModel::ScreenModel(int cols, int rows)
    : cols_(ClampSide(cols)), rows_(ClampSide(rows)),
      cells_(static_cast<size_t>(cols_) * rows_) {}

void ScreenModel::Resize(int cols, int rows) {
  cols = ClampSide(cols);
  rows = ClampSide(rows);
  if (cols == cols_ && rows == rows_) return;
  std::vector<Cell> cells(static_cast<size_t>(cols) * rows);
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(cols, cols_); ++c)
      cells[static_cast<size_t>(r) * cols + c] = CellAt(r, c);
  cells_.swap(cells);
  cols_ = cols;
  rows_ = rows;
  top_ = 0;
  SetCursor(cursorRow_, cursorCol_);
}

int ScreenModel::Write(int row, int col, const uint8_t* chars, int count, uint8_t attr) {
  if (!Contains(row, col) || chars == nullptr || count <= 0) return 0;
  const int room = (rows_ - row) * cols_ - col;
  const int n = std::min(count, room);
  // Row by row: the rows lie in a ring.
  for (int done = 0; done < n; col = 0, ++row) {
    const int part = std::min(n - done, cols_ - col);
    FillWithText(&CellAt(row, col), chars + done, part, attr);
    done += part;
  }
  return n;
}

namespace {
// Copies from a row of fill cells kept from the last fill: clears mostly
// repeat the attribute of the one before, and then a whole screen is a few
// block copies.
void FillCells(Cell* cells, size_t count, Cell fill) {
  static Cell row[1000];  // 2000 bytes: under the size where memcpy turns to rep movsb
  static Cell rowFill{0, 0};
  if (!(rowFill == fill) || !(row[0] == fill)) {
    std::fill(std::begin(row), std::end(row), fill);
    rowFill = fill;
  }
  while (count > 0) {
    const size_t n = std::min(count, std::size(row));
    std::memcpy(cells, row, n * sizeof(Cell));
    cells += n;
    count -= n;
  }
}
}  // namespace

void ScreenModel::ScrollUp(const Rect& rect, int lines, Cell fill) {
  if (lines <= 0) return;
  const int keep = lines >= rect.Height() ? 0 : rect.Height() - lines;
  const size_t width = static_cast<size_t>(rect.Width());
  const int first = rect.top + keep;
  if (rect.top == 0 && rect.bottom == rows_ - 1 && width == static_cast<size_t>(cols_)) {
    // The whole screen: the ring turns, and only the rows that come in are
    // filled.
    top_ = static_cast<int>(Stored(std::min(lines, rows_)));
    // The rows that come in lie in at most two stretches of the ring.
    const int from = static_cast<int>(Stored(first)), count = rows_ - first;
    const int before = std::min(count, rows_ - from);
    FillCells(&cells_[static_cast<size_t>(from) * cols_], width * before, fill);
    FillCells(cells_.data(), width * (count - before), fill);
    return;
  }
  for (int r = rect.top; r < first; ++r)
    std::memmove(&CellAt(r, rect.left), &CellAt(r + lines, rect.left), width * sizeof(Cell));
  for (int r = first; r <= rect.bottom; ++r) FillCells(&CellAt(r, rect.left), width, fill);
}

void ScreenModel::SetCursor(int row, int col) {
  cursorRow_ = std::clamp(row, 0, rows_ - 1);
  cursorCol_ = std::clamp(col, 0, cols_ - 1);
}

}  // namespace host
