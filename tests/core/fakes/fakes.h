// Fakes of the platform services for unit tests: each records what the core
// asked of it and keeps just enough state to answer like the real service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/video.h"

namespace fake {

// Every platform call, in order, as text such as "VioSetCurPos(3,4)".
extern std::vector<std::string> calls;
// How many calls of the package the call frame said had ended, and how
// many platform calls had been made when it last said so.
extern int callsEnded;
extern std::size_t callsAtLastEnd;
std::vector<std::string> CallsStartingWith(const std::string& prefix);

// REXX API.
extern std::vector<std::string> registered;  // "name module entry"
extern std::vector<std::string> deregistered;

// Video: a screen of cells, a cursor and a mode.
struct Screen {
  uint16_t columns = 80, rows = 25;
  uint8_t fbType = 1;
  uint16_t adapter = VIO_ADAPTER_VGA;
  uint16_t cursorRow = 0, cursorColumn = 0;
  uint16_t intensity = 0;
  bool failing = false;  // every service fails and leaves its records alone
  std::vector<uint8_t> cells;  // character, attribute, row by row

  void Resize(uint16_t newColumns, uint16_t newRows, uint8_t attr = 0x07);
  uint8_t Char(int row, int column) const { return cells[(row * columns + column) * 2]; }
  uint8_t Attr(int row, int column) const { return cells[(row * columns + column) * 2 + 1]; }
  void SetCell(int row, int column, uint8_t c, uint8_t attr);
  std::string RowText(int row) const;
};
extern Screen screen;

// Shell: the switch list in list order.
extern std::vector<SWENTRY> switchList;
// Entries dropped from the list after the next counting call (once), as if
// windows closed between the count and the fill.
extern uint32_t shrinkAfterCount;
extern uint32_t reportedCount;  // when non-zero, what the counting call answers
SWENTRY Entry(HSWITCH handle, const char* title, PID pid = 0);

// Control program.
extern PID processId;
extern uint32_t threadId;
extern uintptr_t moduleBase;  // DosQueryModFromEIP answers address - moduleBase

// Window services.
extern std::vector<std::string> messageBoxes;  // "title: text"

// Back to a fresh process: empty records, an 80 x 25 screen of blanks in 7.
void Reset();

}  // namespace fake
