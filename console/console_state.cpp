/*
 * Holds the process's one console record, which the output driver and the control functions read
 * and change through a shared reference, and keeps it in step with the video mode. Start-up reads
 * the mode, replaces it if need be, takes the attribute found under the cursor and opens the
 * window to the full screen. A later mode change goes back to that start attribute and full
 * window. Nothing here locks; calls arriving through the call frame take turns there.
 */
#include "console/console_state.h"

namespace tl {

namespace {
ConsoleState consoleState;
constexpr uint16_t kScreen = 0;  // video handle of the process's own screen
}  // namespace

ConsoleState& Console() { return consoleState; }

BlankCell MakeBlankCell() { return BlankCell{{' ', consoleState.attr}}; }

void ReadScreenMode() {
  consoleState.modeInfo.cb = sizeof(VIOMODEINFO);
  VioGetMode(&consoleState.modeInfo, kScreen);
}

// The low byte picks the mode and bit 8 the small font: 0x103 on a VGA asks for 80 columns by 50
// rows, plain 3 for 80 by 25.
void SetScreenMode(int32_t mode) {
  ReadScreenMode();
  VIOCONFIGINFO config{};
  config.cb = sizeof(VIOCONFIGINFO);
  VioGetConfig(0, &config, kScreen);

  VIOMODEINFO& m = consoleState.modeInfo;
  const uint32_t low = static_cast<uint32_t>(mode) & 0xFF;
  const bool smallFont = (static_cast<uint32_t>(mode) & 0x100) != 0;
  m.cb = sizeof(VIOMODEINFO);
  m.fbType = 1;
  m.color = 4;
  m.col = 80;
  m.row = 25;
  m.hres = 720;
  m.vres = 400;
  if (low == 0 || low == 1) {
    m.col = 40;
    m.hres = 360;
  }
  if (smallFont) {
    if (config.adapter == VIO_ADAPTER_EGA) {
      m.row = 43;
      m.vres = 350;
      m.hres = 640;
    } else if (config.adapter >= VIO_ADAPTER_VGA) {
      m.row = 50;
      m.vres = 400;
      m.hres = 720;
    }
  }
  // Runs after the font choice, so mode 7 overrides its resolution but keeps its row count.
  if (low == 0 || low == 2) {
    m.fbType = 5;
  } else if (low == 7) {
    m.fbType = 0;
    m.color = 0;
    m.hres = 720;
    m.vres = 350;
  }
  VioSetMode(&m, kScreen);
  // The window bounds below come from this answer, not from the request.
  VioGetMode(&m, kScreen);  // follow the mode actually set

  // The attribute must be restored before the blank cell is made, since the cell copies it.
  consoleState.attr = consoleState.startAttr;
  ResetWindow();
  BlankCell blank = MakeBlankCell();
  VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, blank.cell, kScreen);
}

// Bounds are zero-based and inclusive: 80 columns give a right edge of 79.
void ResetWindow() {
  consoleState.windowLeft = 0;
  consoleState.windowTop = 0;
  consoleState.windowRight = static_cast<uint8_t>(consoleState.modeInfo.col - 1);
  consoleState.windowBottom = static_cast<uint8_t>(consoleState.modeInfo.row - 1);
}

void ReadStartAttr() {
  // The cursor functions count from 1 within the window; taking 1 off gives screen positions only
  // while the window starts at 0, 0.
  const uint16_t row = static_cast<uint8_t>(CursorRow() - 1);
  const uint16_t column = static_cast<uint8_t>(CursorColumn() - 1);
  uint8_t cell[2] = {' ', 0x07};
  uint16_t length = sizeof(cell);
  VioReadCellStr(cell, &length, row, column, kScreen);
  consoleState.startAttr = cell[1] & 0x7F;
  consoleState.attr = consoleState.startAttr;
}

uint8_t CursorColumn() {
  uint16_t row = 0, column = 0;
  VioGetCurPos(&row, &column, kScreen);
  return static_cast<uint8_t>(column - consoleState.windowLeft + 1);
}

uint8_t CursorRow() {
  uint16_t row = 0, column = 0;
  VioGetCurPos(&row, &column, kScreen);
  return static_cast<uint8_t>(row - consoleState.windowTop + 1);
}

void ConsoleStartup() {
  ReadScreenMode();
  if (consoleState.modeInfo.fbType & 0x02) SetScreenMode(3);
  ReadStartAttr();
  ResetWindow();
}

}  // namespace tl
