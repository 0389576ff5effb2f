/*
 * Turns changes of a screen model into terminal output, gathered in out_ until Finish hands it
 * over. Drawing goes through PutCell or, for cells that carry on in the same attribute, AppendRun;
 * both rely on MoveTo, SetPen and SetLineDrawing, which write only what differs from the
 * remembered cursor, pen and character set. That memory must match the real terminal, so output
 * from elsewhere has to be followed by Forget or CursorIs. Cells are read from the model as they
 * are drawn, so the model must change before Scrolled or a draw call. A plain terminal gets only
 * text, returns and newlines.
 */
#include "platform/linux/terminal/renderer.h"

#include <algorithm>
#include <charconv>

#include "platform/linux/terminal/cell_lanes.h"

namespace host {

namespace {

// Attribute colours are CGA order (1 blue, 4 red), ANSI is RGB order.
int AnsiColor(int cga) { return (cga & 2) | (cga & 1) << 2 | (cga & 4) >> 2; }

bool IsBlank(Cell cell) { return cell.ch == ' ' || cell.ch == 0; }

void AddParam(std::string& params, int code) {
  if (!params.empty()) params += ';';
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
  params.append(digits, end);
}

// A negative colour selects the terminal's default, 39; 0 to 7 give 30 to 37 and 8 to 15 give 90
// to 97, so 12 becomes 94. The background codes below are ten higher.
int FgCode(int fg) { return fg < 0 ? 39 : fg < 8 ? 30 + fg : 90 + fg - 8; }
int BgCode(int bg) { return bg < 0 ? 49 : bg < 8 ? 40 + bg : 100 + bg - 8; }

// How light a CGA colour looks, for terminals that have none: the
// lighter of text and background is drawn as the terminal's text.
int Lightness(int cga) {
  // Red, green and blue add up to 100 and the bright bit adds 40: brown (6) is 89, bright blue (9)
  // is 51.
  return 30 * (cga >> 2 & 1) + 59 * (cga >> 1 & 1) + 11 * (cga & 1) + 40 * (cga >> 3 & 1);
}

}  // namespace

Pen PenFor(uint8_t attr, bool brightBackground, const TerminalCaps& caps) {
  Pen pen;
  if (!caps.cursorAddress) return pen;  // plain text
  const bool bit7 = (attr & 0x80) != 0;
  const bool brightBg = bit7 && brightBackground;
  pen.blink = bit7 && !brightBackground && (caps.colors >= 8 || caps.blink);
  // 0x07 is the screen's default: the user's own terminal colours.
  if ((attr & 0x7F) == 0x07 && !brightBg) return pen;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4 & 7) + (brightBg ? 8 : 0);
  if (caps.colors < 8) {
    // Attribute 0x70 has lightness 100 behind 0, so it is reversed; 0x1F has 11 behind 140 and is
    // not. Equal values stay unreversed.
    pen.reverse = caps.reverse && Lightness(bg) > Lightness(fg);
    pen.bold = caps.bold && fg >= 8;
    return pen;
  }
  // Only the low three bits are reordered; the bright bit stays 8. Attribute 0x1E gives foreground
  // 14, which becomes 11, and background 1, which becomes 4.
  pen.fg = AnsiColor(fg & 7) + (fg & 8);
  pen.bg = AnsiColor(bg & 7) + (bg & 8);
  if (caps.colors < 16) {
    if (pen.fg >= 8 && caps.bright == BrightColors::kBold) {
      pen.bold = true;
      pen.fg -= 8;
    }
    // A background of 8 or more arises only with brightBackground on, when blink is still false,
    // so this assignment loses no blink the attribute asked for.
    if (pen.bg >= 8 && caps.bright != BrightColors::kCodes) {
      pen.blink = caps.bright == BrightColors::kMixed;
      pen.bg -= 8;
    }
  }
  return pen;
}

Renderer::Renderer(const ScreenModel& model, const TerminalCaps& caps, int termCols, int termRows)
    : model_(model), caps_(caps),
      glyphs_(std::make_unique<GlyphTable>(caps.codeset, caps.acsChars)),
      termCols_(std::max(termCols, 1)), termRows_(std::max(termRows, 1)) {}

void Renderer::SetCaps(const TerminalCaps& caps) {
  // Compared before caps_ is replaced. Building a table converts all 256 bytes, so it is kept
  // while both of its inputs are unchanged.
  if (caps.codeset != caps_.codeset || caps.acsChars != caps_.acsChars)
    glyphs_ = std::make_unique<GlyphTable>(caps.codeset, caps.acsChars);
  caps_ = caps;
  inRun_ = false;
}

void Renderer::SetTerminalSize(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  // An unchanged size returns early so that the known cursor position is not thrown away.
  if (cols == termCols_ && rows == termRows_) return;
  termCols_ = cols;
  termRows_ = rows;
  cursorKnown_ = false;  // a resize may have moved it
  pendingWrap_ = false;
}

int Renderer::VisibleRows() const { return std::min(model_.Rows(), termRows_); }
int Renderer::VisibleCols() const { return std::min(model_.Cols(), termCols_); }

void Renderer::AppendNumber(int n) {
  char digits[8];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out_.append(digits, end);
}

namespace {
int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
// CSI n final, with n left out when it is 1.
int RelativeLength(int n) { return 3 + (n != 1 ? Digits(n) : 0); }
}  // namespace

void Renderer::MoveTo(int row, int col) {
  const bool known = CursorKnown(), pendingWrap = known && pendingWrap_;
  if (known && !pendingWrap && row == row_ && col == col_) return;
  if (Plain()) return MovePlain(row, col);

  // Candidates are weighed by length first; only the shortest is written.
  enum class Move { Absolute, Return, Newline, Back, Left, Right, Up, Down };
  Move best = Move::Absolute;
  // The home position is the bare three-byte form; row 4, column 9 is sent as 5;10 and takes 3 + 1
  // + 1 + 2 = 7 bytes. A candidate must be strictly shorter, so the absolute move wins a tie.
  int bestLength = 3 + (row != 0 || col != 0 ? Digits(row + 1) + (col != 0 ? 1 + Digits(col + 1) : 0) : 0);
  auto consider = [&](Move move, int length) {
    if (length < bestLength) {
      best = move;
      bestLength = length;
    }
  };
  const int newlineLength = caps_.newlineReturns ? 1 : 2;
  if (pendingWrap) {
    // Only a return or an absolute move say where a pending wrap ends.
    if (col == 0 && row == row_) consider(Move::Return, 1);
    if (col == 0 && row == row_ + 1) consider(Move::Newline, newlineLength);
  } else if (known) {
    if (row == row_) {
      if (col == 0) consider(Move::Return, 1);
      if (col == col_ - 1) consider(Move::Back, 1);
      if (col < col_) consider(Move::Left, RelativeLength(col_ - col));
      else consider(Move::Right, RelativeLength(col - col_));
    } else if (col == col_) {
      if (row < row_) consider(Move::Up, RelativeLength(row_ - row));
      else consider(Move::Down, RelativeLength(row - row_));
    }
    // Reached from any column of the row above, since the newline brings the cursor to column 0 as
    // well.
    if (col == 0 && row == row_ + 1) consider(Move::Newline, newlineLength);
  }

  auto relative = [this](int n, char final) {
    out_ += "\x1b[";
    if (n != 1) AppendNumber(n);
    out_ += final;
  };
  switch (best) {
    case Move::Absolute:
      out_ += "\x1b[";
      if (row != 0 || col != 0) {
        AppendNumber(row + 1);
        if (col != 0) {
          out_ += ';';
          AppendNumber(col + 1);
        }
      }
      out_ += 'H';
      break;
    case Move::Return: out_ += '\r'; break;
    case Move::Newline: out_ += caps_.newlineReturns ? "\n" : "\r\n"; break;
    case Move::Back: out_ += '\b'; break;
    case Move::Left: relative(col_ - col, 'D'); break;
    case Move::Right: relative(col - col_, 'C'); break;
    case Move::Up: relative(row_ - row, 'A'); break;
    case Move::Down: relative(row - row_, 'B'); break;
  }
  cursorKnown_ = cursorSet_ = true;
  pendingWrap_ = false;
  row_ = row;
  col_ = col;
}

// Forward and down only, by the text that is there and newlines; a move up
// starts a new line.
void Renderer::MovePlain(int row, int col) {
  // Nothing is sent here: the wanted position is simply taken to be where the terminal's cursor
  // stands.
  if (!cursorKnown_) {  // where the terminal is, the text goes on
    cursorKnown_ = true;
    row_ = row;
    col_ = col;
    return;
  }
  const std::string newline = caps_.newlineReturns ? "\n" : "\r\n";
  if (pendingWrap_ && row == row_) {
    out_ += '\r';
    col_ = 0;
  } else if (pendingWrap_ || row != row_) {
    // One newline is sent even for a move up; a move down from row 3 to row 6 adds two more in the
    // loop, three in all.
    out_ += newline;
    for (int r = row_ + 1; r < row; ++r) out_ += newline;
    row_ = row;
    col_ = 0;
  } else if (col < col_) {
    out_ += '\r';
    col_ = 0;
  }
  // Cleared before the cells are put, because PutCell calls MoveTo, which would come back here for
  // a pending wrap. The loop then writes the row's own text up to the wanted column, again where a
  // return went back over it.
  pendingWrap_ = false;
  while (col_ < col) PutCell(row, col_, model_.At(row, col_));
}

void Renderer::SetPen(const Pen& pen) {
  // Any pen request ends the run, even one that writes nothing; PutCell opens a new run after its
  // own call.
  inRun_ = false;
  const bool known = PenKnown();
  if (known && pen == pen_) return;
  if (Plain()) return;
  std::string all;
  if (pen.bold) AddParam(all, 1);
  if (pen.blink) AddParam(all, 5);
  if (pen.reverse) AddParam(all, 7);
  if (pen.fg >= 0) AddParam(all, FgCode(pen.fg));
  if (pen.bg >= 0) AddParam(all, BgCode(pen.bg));
  // The full form starts from a reset, so it is right whatever the terminal's pen was; the shorter
  // list of changes below needs a known pen. Dropping bold from colours 3 on 4 costs 10 bytes in
  // full but 5 as code 22 alone.
  std::string best = all.empty() ? "\x1b[m" : "\x1b[0;" + all + "m";
  // Terminals without colours may be older than the codes that turn one
  // rendition off (22, 25, 27).
  if (known && caps_.colors >= 8) {
    std::string changed;
    if (pen.bold != pen_.bold) AddParam(changed, pen.bold ? 1 : 22);
    if (pen.blink != pen_.blink) AddParam(changed, pen.blink ? 5 : 25);
    if (pen.reverse != pen_.reverse) AddParam(changed, pen.reverse ? 7 : 27);
    if (pen.fg != pen_.fg) AddParam(changed, FgCode(pen.fg));
    if (pen.bg != pen_.bg) AddParam(changed, BgCode(pen.bg));
    if (changed.size() + 3 < best.size()) best = "\x1b[" + changed + "m";
  }
  out_ += best;
  pen_ = pen;
  penKnown_ = penSet_ = true;
}

void Renderer::SetLineDrawing(bool on) {
  if (lineDrawingKnown_ && on == lineDrawing_) return;
  // The enabling string goes out once, before the first switch to line drawing, and again only
  // after Forget has cleared the flag.
  if (on && !lineDrawingEnabled_) {
    out_ += caps_.enableAcs;
    lineDrawingEnabled_ = true;
  }
  out_ += on ? caps_.enterAcs : caps_.exitAcs;
  lineDrawing_ = on;
  lineDrawingKnown_ = true;
}

void Renderer::PutCell(int row, int col, Cell cell) {
  const bool lastCol = col == termCols_ - 1;
  bool holdMargin = false;
  if (lastCol && caps_.autoMargin && !caps_.eatNewline && row == termRows_ - 1 && !Plain()) {
    // Here the terminal would wrap at once and scroll the whole screen.
    if (!caps_.autoMarginSwitch) return;
    // Wrapping is off around this one character only: at row 23, column 79 of an 80 by 24 terminal
    // the cursor then stays put and nothing scrolls.
    holdMargin = true;
  }
  // The move comes first because on a plain terminal it may itself put cells, which would
  // overwrite the run fields set below.
  MoveTo(row, col);
  SetPen(PenOf(cell.attr));
  const Glyph& glyph = glyphs_->For(cell.ch);
  if (glyph.lineDrawing || !lineDrawingKnown_ || lineDrawing_) SetLineDrawing(glyph.lineDrawing);
  runAttr_ = cell.attr;
  runBright_ = model_.BrightBackground();
  inRun_ = true;
  if (holdMargin) out_ += "\x1b[?7l";
  out_ += glyph.bytes;
  if (holdMargin) out_ += "\x1b[?7h";
  // The remembered cursor must follow what the terminal does: one column on, a wrap left pending
  // at the margin, or the start of the next row. Without wrapping, or with it held off, it stays
  // in the last column, where MoveTo set it.
  if (!lastCol) {
    col_ = col + 1;
  } else if (caps_.autoMargin && !holdMargin) {
    if (caps_.eatNewline) {
      pendingWrap_ = true;
    } else {
      row_ = row + 1;
      col_ = 0;
    }
  }
}

bool Renderer::Erasable(Cell cell) const {
  if (!IsBlank(cell) || Plain()) return false;
  const Pen pen = PenOf(cell.attr);
  // An erase leaves at most a background colour, so a reversed blank has to be written as a
  // character, and so has a coloured one where erasing does not use the current background.
  return !pen.reverse && (caps_.backColorErase || pen.bg < 0);
}

void Renderer::EraseRun(int row, int c0, int c1, uint8_t attr) {
  // Neither erase sequence moves the cursor, so the position MoveTo recorded remains true. The pen
  // must be set before the erase, which may fill with its background.
  MoveTo(row, c0);
  SetPen(PenOf(attr));
  if (c1 == termCols_ - 1) {
    out_ += "\x1b[K";
  } else {
    out_ += "\x1b[";
    AppendNumber(c1 - c0 + 1);
    out_ += 'X';
  }
}

void Renderer::DrawRow(int row, int c0, int c1) {
  const Cell last = model_.At(row, c1);
  // Becomes the first column of the trailing blanks that share the last cell's attribute; c1 + 1
  // means there are none to erase.
  int tail = c1 + 1;
  if (Erasable(last)) {
    while (tail > c0) {
      const Cell cell = model_.At(row, tail - 1);
      if (!IsBlank(cell) || cell.attr != last.attr) break;
      --tail;
    }
  }
  const int tailLength = c1 - tail + 1;
  const bool toEdge = c1 == termCols_ - 1;
  // An erase must beat writing the blanks: to the edge it takes 3 bytes, elsewhere 5 with a
  // two-digit count. With text in columns 0 to 9 of an 80-column row, tail is 10 and the other 70
  // cells cost 3 bytes.
  const bool erase = tailLength > 0 && ((toEdge && tailLength > 3) ||
                                        (!toEdge && caps_.eraseChars && tailLength > 5));
  const int drawEnd = erase ? tail - 1 : c1;
  for (int c = c0; c <= drawEnd; ++c) PutCell(row, c, model_.At(row, c));
  if (erase) EraseRun(row, tail, c1, last.attr);
}

bool Renderer::ContinuesRun(int row, int col, Cell cell) const {
  // The brightness mode is compared too, since the same attribute byte gives another pen when it
  // changes. The last column is left to PutCell, which knows the margin rules.
  return inRun_ && cell.attr == runAttr_ && model_.BrightBackground() == runBright_ &&
         col + 1 < termCols_ && row == row_ && col == col_ && CursorKnown() && PenKnown() &&
         !pendingWrap_;
}

int Renderer::AppendRun(int row, int col, int most) {
  // The last column too where the terminal holds the wrap until the next
  // character (or never wraps): the cursor stays on the row.
  const bool holdsWrap = caps_.eatNewline || !caps_.autoMargin;
  // From column 70 of 80 this allows ten cells where the wrap is held, else nine, leaving column
  // 79 to PutCell.
  const int room = std::min(most, termCols_ - (holdsWrap ? 0 : 1) - col);
  const Cell* cells = model_.RowCells(row) + col;
  const uint8_t attr = runAttr_;
  const GlyphTable& glyphs = *glyphs_;
  const bool plainSet = lineDrawingKnown_ && !lineDrawing_;
  int n = 0;
  while (n < room) {
    if (plainSet) {
      // A stretch of one-byte glyphs, the most of any text, goes in at once.
      char block[ScreenModel::kMaxSide];
      int blocked = PrintableAsciiRun(cells + n, room - n, attr, block);
      n += blocked;
      for (; n < room; ++n) {
        const Cell cell = cells[n];
        const char single = glyphs.Single(cell.ch);
        if (cell.attr != attr || single == '\0') break;
        block[blocked++] = single;
      }
      out_.append(block, static_cast<size_t>(blocked));
      if (n == room) break;
    }
    // The cell that stopped the block: another attribute or character set ends the run, while a
    // multi-byte glyph is appended and the block starts afresh. A result of 0 makes DrawCells fall
    // back to PutCell.
    const Cell cell = cells[n];
    const Glyph& glyph = glyphs.For(cell.ch);
    if (cell.attr != attr || glyph.lineDrawing != lineDrawing_ || !lineDrawingKnown_) break;
    out_ += glyph.bytes;
    ++n;
  }
  col_ = col + n;
  if (col_ == termCols_) {
    col_ = termCols_ - 1;
    pendingWrap_ = caps_.autoMargin;
  }
  return n;
}

void Renderer::DrawCells(int row, int col, int count) {
  int r = row, c = col;
  const int visibleRows = VisibleRows(), visibleCols = VisibleCols();
  for (int i = 0; i < count && r < visibleRows;) {
    int drawn = 0;
    if (c < visibleCols) {
      const Cell cell = model_.At(r, c);
      // The rest of a run in the pen and character set already in use, the
      // cursor right there, is only its characters.
      if (ContinuesRun(r, c, cell)) drawn = AppendRun(r, c, std::min(count - i, visibleCols - c));
      if (drawn == 0) PutCell(r, c, cell);
    }
    // A cell put singly or hidden right of the terminal still counts as one, so the count keeps
    // step with the model's columns and the loop ends.
    drawn = std::max(drawn, 1);
    i += drawn;
    c += drawn;
    if (c >= model_.Cols()) {
      c = 0;
      ++r;
    }
  }
}

void Renderer::DrawRect(const Rect& rect) {
  const int bottom = std::min(rect.bottom, VisibleRows() - 1);
  const int right = std::min(rect.right, VisibleCols() - 1);
  // DrawRow reads the cell at its right end first, so an empty span must not reach it. Only the
  // right and bottom are clipped here; left and top must already be valid.
  if (rect.left > right) return;
  for (int r = rect.top; r <= bottom; ++r) DrawRow(r, rect.left, right);
}

void Renderer::RedrawAll() {
  if (!Plain()) DrawRect(Rect{0, 0, model_.Rows() - 1, model_.Cols() - 1});
}

void Renderer::IntensityChanged() {
  if (Plain()) return;
  // Only bit 7 changes meaning with the mode, blink or bright background, so cells without it
  // already look right.
  for (int r = 0; r < VisibleRows(); ++r)
    for (int c = 0; c < VisibleCols(); ++c)
      if (const Cell cell = model_.At(r, c); cell.attr & 0x80) PutCell(r, c, cell);
}

void Renderer::ClearTerminal() {
  if (Plain()) return;
  SetPen(Pen{});
  out_ += "\x1b[2J";
}

void Renderer::Scrolled(const Rect& rect, int lines, Cell fill) {
  if (lines <= 0) return;
  const bool wholeModel = rect.top == 0 && rect.left == 0 && rect.bottom == model_.Rows() - 1 &&
                          rect.right == model_.Cols() - 1;
  if (Plain()) {
    // The text already sent scrolls up with the newlines to come.
    if (wholeModel && lines < rect.Height()) row_ -= lines;
    return;
  }
  if (lines >= rect.Height()) {
    const bool wholeTerminal = rect.top == 0 && rect.left == 0 && rect.bottom >= termRows_ - 1 &&
                               rect.right >= termCols_ - 1;
    if (wholeTerminal && Erasable(fill)) {
      SetPen(PenOf(fill.attr));
      out_ += "\x1b[2J";
      return;
    }
  } else if (wholeModel && ScrollTerminal(lines, fill)) {
    return;
  }
  DrawRect(rect);
}

bool Renderer::ScrollTerminal(int lines, Cell fill) {
  // A model shorter than the terminal needs a scrolling region, or newlines at its last row would
  // just move the cursor down. For 25 rows on a 40-row terminal it is 1;25, and the rows below
  // stay still.
  const bool region = model_.Rows() < termRows_;
  if (region && !caps_.scrollRegion) return false;
  const int visibleRows = VisibleRows();
  const int n = std::min(lines, visibleRows);
  if (region) {
    out_ += "\x1b[1;";
    AppendNumber(model_.Rows());
    out_ += 'r';
    cursorKnown_ = false;  // setting a region homes the cursor
  }
  // NEL returns as well: from anywhere on the last row it needs no move.
  const bool nextLine = caps_.nextLine && CursorKnown() && row_ == visibleRows - 1;
  if (!nextLine) MoveTo(visibleRows - 1, 0);
  // Where the terminal erases in the background colour, the lines that come
  // in are already right.
  if (caps_.backColorErase) SetPen(PenOf(fill.attr));
  if (nextLine) {
    for (int i = 0; i < n; ++i) out_ += "\x1b" "E";
    pendingWrap_ = false;
    col_ = 0;
  } else {
    out_.append(static_cast<size_t>(n), '\n');
  }
  if (region) {
    out_ += "\x1b[r";
    cursorKnown_ = false;
  }
  // With 50 model rows on a 24-row terminal, the line coming in at the bottom is the model's row
  // 23, not a fill line, so it must be drawn.
  const bool cameInRight = model_.Rows() == visibleRows && Erasable(fill);
  if (!cameInRight) DrawRect(Rect{visibleRows - n, 0, visibleRows - 1, model_.Cols() - 1});
  return true;
}

void Renderer::Bell() { out_ += '\a'; }

void Renderer::RequestSize(int cols, int rows) {
  if (Plain()) return;
  out_ += "\x1b[8;";
  // Rows go before columns in this sequence. The remembered terminal size stays as it is until
  // SetTerminalSize is called.
  AppendNumber(rows);
  out_ += ';';
  AppendNumber(cols);
  out_ += 't';
}

void Renderer::PlaceCursor() {
  MoveTo(std::min(model_.CursorRow(), VisibleRows() - 1),
         std::min(model_.CursorCol(), VisibleCols() - 1));
}

void Renderer::Forget() {
  inRun_ = false;
  cursorKnown_ = false;
  pendingWrap_ = false;
  penKnown_ = false;
  // In UTF-8 no glyph uses the line-drawing set, so its state can be kept. Otherwise the next cell
  // sends a switch even when it is an ordinary character.
  if (!glyphs_->Utf8()) {  // another program may have left its own set in use
    lineDrawingKnown_ = false;
    lineDrawingEnabled_ = false;
  }
}

void Renderer::CursorIs(int row, int col) {
  // Records a position without writing anything; a wrong one would send later relative moves
  // astray.
  cursorKnown_ = cursorSet_ = true;
  pendingWrap_ = false;
  row_ = row;
  col_ = col;
}

void Renderer::CursorAtModelsIfUnknown() {
  if (CursorKnown()) return;
  CursorIs(std::min(model_.CursorRow(), VisibleRows() - 1),
           std::min(model_.CursorCol(), VisibleCols() - 1));
}

const std::string& Renderer::Finish() {
  // The terminal is left in its ordinary character set and default pen, so that whatever others
  // write next is not drawn in ours.
  if (lineDrawingKnown_ && lineDrawing_) SetLineDrawing(false);
  if (PenKnown() && !(pen_ == Pen{})) SetPen(Pen{});
  // Cleared after the calls above, because SetPen sets penSet_ again.
  doubt_ = cursorSet_ = penSet_ = false;
  // The returned text stays valid until the next Finish, which swaps the buffers back; clearing
  // drops the batch before it.
  finished_.swap(out_);
  out_.clear();
  return finished_;
}

}  // namespace host
