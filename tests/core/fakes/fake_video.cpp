// The video services over the fake screen, each call logged.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/call_end.h"
#include "tests/core/fakes/fakes.h"

using fake::screen;

namespace {

void Log(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  fake::calls.emplace_back(line);
}

// Both columns are inclusive, and nothing happens when left is greater than right.
void Blank(int row, int left, int right, const uint8_t* cell) {
  for (int c = left; c <= right; ++c) screen.SetCell(row, c, cell[0], cell[1]);
}

}  // namespace

uint16_t VioGetMode(VIOMODEINFO* mode, uint16_t) {
  // Logging precedes the failure check, here and in the other calls, so refused calls are recorded
  // too.
  Log("VioGetMode(cb=%d)", mode->cb);
  if (screen.failing) return 1;
  mode->fbType = screen.fbType;
  mode->color = 4;
  mode->col = screen.columns;
  mode->row = screen.rows;
  mode->hres = 720;
  mode->vres = 400;
  return 0;
}

uint16_t VioSetMode(VIOMODEINFO* m, uint16_t) {
  Log("VioSetMode(cb=%d,fbType=%d,color=%d,col=%d,row=%d,hres=%d,vres=%d)", m->cb, m->fbType, m->color,
      m->col, m->row, m->hres, m->vres);
  if (screen.failing) return 1;
  // The resize below fills the new screen with blanks in attribute 0x5A, which makes cells that
  // are not blanked afterwards easy to spot. The cursor is not moved.
  screen.fbType = m->fbType;
  // Keep the old cells where they fit, as a real mode switch would not;
  // the core blanks the screen itself afterwards.
  screen.Resize(m->col, m->row, 0x5A);
  return 0;
}

uint16_t VioGetConfig(uint16_t id, VIOCONFIGINFO* config, uint16_t) {
  Log("VioGetConfig(%d,cb=%d)", id, config->cb);
  if (screen.failing) return 1;
  config->adapter = screen.adapter;
  return 0;
}

uint16_t VioGetCurPos(uint16_t* row, uint16_t* column, uint16_t) {
  Log("VioGetCurPos()");
  if (screen.failing) return 1;
  *row = screen.cursorRow;
  *column = screen.cursorColumn;
  return 0;
}

uint16_t VioGetCurPosForText(uint16_t* row, uint16_t* column, uint16_t count, uint16_t) {
  // The count is only logged; the position is the same one VioGetCurPos gives.
  Log("VioGetCurPosForText(%d)", count);
  if (screen.failing) return 1;
  *row = screen.cursorRow;
  *column = screen.cursorColumn;
  return 0;
}

uint16_t VioSetCurPos(uint16_t row, uint16_t column, uint16_t) {
  Log("VioSetCurPos(%d,%d)", row, column);
  // A position outside the screen is refused and leaves the cursor where it was.
  if (screen.failing || row >= screen.rows || column >= screen.columns) return 1;
  screen.cursorRow = row;
  screen.cursorColumn = column;
  return 0;
}

uint16_t VioReadCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t column, uint16_t) {
  Log("VioReadCellStr(%d,%d,%d)", *length, row, column);
  if (screen.failing || row >= screen.rows || column >= screen.columns) return 1;
  // Byte offset of the cell. The length is then cut to what is left of the screen, so a read may
  // run on into the next row but not past the last cell.
  std::size_t at = (std::size_t{row} * screen.columns + column) * 2;
  *length = static_cast<uint16_t>(std::min<std::size_t>(*length, screen.cells.size() - at));
  std::memcpy(cells, &screen.cells[at], *length);
  return 0;
}

uint16_t VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t lines,
                     const uint8_t* cell, uint16_t) {
  Log("VioScrollUp(%d,%d,%d,%d,%d,'%c',0x%02X)", top, left, bottom, right, lines, cell[0], cell[1]);
  if (screen.failing) return 1;
  // Callers may pass 65535 to mean the last row or column; it is clamped to the real edge.
  int b = std::min<int>(bottom, screen.rows - 1), r = std::min<int>(right, screen.columns - 1);
  if (top > b || left > r) return 0;
  int height = b - top + 1;
  // A count beyond the height blanks the whole area: 65535 lines on 25 rows give a shift of 25,
  // and the copy loop does not run. One line on rows 0 to 24 moves rows 1 to 24 up and blanks row
  // 24. Copying from the top down reads each row before it is overwritten.
  int shift = std::min<int>(lines, height);
  for (int row = top; row + shift <= b; ++row)
    for (int c = left; c <= r; ++c) {
      int from = row + shift;
      screen.SetCell(row, c, screen.Char(from, c), screen.Attr(from, c));
    }
  for (int row = b - shift + 1; row <= b; ++row) Blank(row, left, r, cell);
  return 0;
}

uint16_t VioWrtCharStrAtt(const char* chars, uint16_t count, uint16_t row, uint16_t column,
                          const uint8_t* attr, uint16_t) {
  Log("VioWrtCharStrAtt(\"%.*s\",%d,%d,%d,0x%02X)", count, chars, count, row, column, *attr);
  if (screen.failing) return 1;
  std::size_t at = std::size_t{row} * screen.columns + column;
  // Text runs on past the right edge into the next row and stops at the last cell. The cursor
  // stays put, so the caller has to set it.
  for (uint16_t i = 0; i < count && at + i < std::size_t{screen.rows} * screen.columns; ++i) {
    screen.cells[(at + i) * 2] = static_cast<uint8_t>(chars[i]);
    screen.cells[(at + i) * 2 + 1] = *attr;
  }
  return 0;
}

uint16_t VioWrtTTY(const char* chars, uint16_t count, uint16_t) {
  // Logs the count and the code of the first character, so there must be at least one. Cells and
  // cursor stay unchanged.
  Log("VioWrtTTY(%d,%d)", count, chars[0]);
  return screen.failing ? 1 : 0;
}

uint16_t VioSetState(void* state, uint16_t) {
  auto* s = static_cast<VIOINTENSITY*>(state);
  Log("VioSetState(cb=%d,type=%d,fs=%d)", s->cb, s->type, s->fs);
  if (screen.failing) return 1;
  screen.intensity = s->fs;
  return 0;
}

void CallEnded() {
  // Notes how long the log was at this moment, so a test can tell whether further calls were
  // logged after the last end.
  ++fake::callsEnded;
  fake::callsAtLastEnd = fake::calls.size();
}
