// The model against a plain grid that moves every cell: writes that run
// over rows, scrolls of the whole screen and of parts of it, and resizes,
// in any order, leave the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/linux/terminal/screen_model.h"

namespace host {
namespace {

struct Grid {
  int cols, rows;
  std::vector<Cell> cells;
  Grid(int c, int r) : cols(c), rows(r), cells(static_cast<size_t>(c) * r) {}
  Cell& at(int r, int c) { return cells[static_cast<size_t>(r) * cols + c]; }

  void Write(int row, int col, const std::vector<uint8_t>& chars, uint8_t attr) {
    for (const uint8_t ch : chars) {
      // The check comes before each store, so text running past the last row is dropped, not
      // wrapped to the top.
      if (row >= rows) return;
      at(row, col) = Cell{ch, attr};
      if (++col == cols) {
        col = 0;
        ++row;
      }
    }
  }
  void ScrollUp(const Rect& rect, int lines, Cell fill) {
    // Top to bottom matters: a row reads from one lower down, which has not been overwritten yet.
    // With rows 1 to 3 and one line, 1 takes 2, 2 takes 3 and 3 becomes fill; with as many lines
    // as the height or more, each row is fill.
    for (int r = rect.top; r <= rect.bottom; ++r)
      for (int c = rect.left; c <= rect.right; ++c)
        at(r, c) = r + lines <= rect.bottom ? at(r + lines, c) : fill;
  }
  // The overlap keeps its place at the top left. Cells gained by growing are default Cells, even
  // where an earlier, larger size had held text.
  void Resize(int c, int r) {
    Grid bigger(c, r);
    for (int y = 0; y < std::min(r, rows); ++y)
      for (int x = 0; x < std::min(c, cols); ++x) bigger.at(y, x) = at(y, x);
    *this = bigger;
  }
};

TEST(ScreenModel, KeepsTheCellsAPlainGridKeeps) {
  std::mt19937 random(20270104);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 40; ++round) {
    const int cols = pick(1, 12), rows = pick(1, 9);
    ScreenModel model(cols, rows);
    Grid grid(cols, rows);
    for (int step = 0; step < 60; ++step) {
      const int op = pick(0, 9);
      const auto attr = static_cast<uint8_t>(pick(0, 255));
      if (op < 4) {
        std::vector<uint8_t> chars(static_cast<size_t>(pick(1, 3 * grid.cols)));
        for (uint8_t& ch : chars) ch = static_cast<uint8_t>(pick(0, 255));
        const int row = pick(0, grid.rows - 1), col = pick(0, grid.cols - 1);
        const int written = model.Write(row, col, chars.data(), static_cast<int>(chars.size()), attr);
        // The cells from the start of the write to the end of the grid: with 5 columns and 3 rows,
        // row 1, column 2 leaves (3 - 1) * 5 - 2 = 8. A longer text must be cut to that count.
        const int room = (grid.rows - row) * grid.cols - col;
        EXPECT_EQ(written, std::min<int>(static_cast<int>(chars.size()), room));
        grid.Write(row, col, chars, attr);
      } else if (op < 8) {
        const Rect whole{0, 0, grid.rows - 1, grid.cols - 1};
        const int top = pick(0, grid.rows - 1), left = pick(0, grid.cols - 1);
        const Rect part{top, left, pick(top, grid.rows - 1), pick(left, grid.cols - 1)};
        // Of the scrolls, op 4 and 5 take the whole screen, 6 and 7 a part. One line more than the
        // height checks a complete clear.
        const Rect rect = op < 6 ? whole : part;
        const int lines = pick(1, rect.Height() + 1);
        const Cell fill{static_cast<uint8_t>(pick(0, 255)), attr};
        model.ScrollUp(rect, lines, fill);
        grid.ScrollUp(rect, lines, fill);
      } else {
        const int c = pick(1, 12), r = pick(1, 9);
        model.Resize(c, r);
        grid.Resize(c, r);
      }
      ASSERT_EQ(model.Cols(), grid.cols);
      ASSERT_EQ(model.Rows(), grid.rows);
      for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.cols; ++c)
          ASSERT_EQ(model.At(r, c), grid.at(r, c))
              << "round " << round << " step " << step << " op " << op << " cell " << r << "," << c;
      // RowCells hands out a row directly and must find the same row as At, also after scrolls.
      for (int r = 0; r < grid.rows; ++r) ASSERT_EQ(model.RowCells(r)[0], grid.at(r, 0));
    }
  }
}

}  // namespace
}  // namespace host
