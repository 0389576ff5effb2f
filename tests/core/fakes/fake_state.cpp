/*
 * Holds the state that the fake services share with the tests: the call log, the screen, the
 * switch list and the process identity. Tests set values before a call and read the log or the
 * cells afterwards. As these are globals, Reset must run before each test, and a new variable
 * needs a line there too.
 */
#include "tests/core/fakes/fakes.h"

namespace fake {

std::vector<std::string> calls;
int callsEnded = 0;
std::size_t callsAtLastEnd = 0;
std::vector<std::string> registered;
std::vector<std::string> deregistered;
Screen screen;
std::vector<SWENTRY> switchList;
uint32_t shrinkAfterCount = 0;
uint32_t reportedCount = 0;
PID processId = 4242;
uint32_t threadId = 1;
uintptr_t moduleBase = 0;
std::vector<std::string> messageBoxes;

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) found.push_back(c);
  return found;
}

void Screen::Resize(uint16_t newColumns, uint16_t newRows, uint8_t attr) {
  columns = newColumns;
  rows = newRows;
  // Each cell takes two bytes, character then attribute, row after row; 80 by 25 makes 4000 bytes.
  // Earlier contents are discarded.
  cells.assign(std::size_t{columns} * rows * 2, 0);
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = attr;
  }
}

void Screen::SetCell(int row, int column, uint8_t c, uint8_t attr) {
  cells[(row * columns + column) * 2] = c;
  cells[(row * columns + column) * 2 + 1] = attr;
}

std::string Screen::RowText(int row) const {
  std::string text;
  for (int c = 0; c < columns; ++c) text += static_cast<char>(Char(row, c));
  return text;
}

SWENTRY Entry(HSWITCH handle, const char* title, PID pid) {
  SWENTRY e{};
  e.hswitch = handle;
  e.swctl.hwnd = handle + 1;
  e.swctl.idProcess = pid;
  e.swctl.uchVisibility = SWL_VISIBLE;
  e.swctl.fbJump = SWL_JUMPABLE;
  std::string t(title);
  // Leaves room for the closing zero, which the zeroed entry already provides.
  t.resize(std::min<std::size_t>(t.size(), sizeof(e.swctl.szSwtitle) - 1));
  std::copy(t.begin(), t.end(), e.swctl.szSwtitle);
  return e;
}

void Reset() {
  calls.clear();
  callsEnded = 0;
  callsAtLastEnd = 0;
  registered.clear();
  deregistered.clear();
  screen = Screen{};
  screen.Resize(80, 25);
  switchList.clear();
  shrinkAfterCount = 0;
  reportedCount = 0;
  processId = 4242;
  threadId = 1;
  moduleBase = 0;
  messageBoxes.clear();
}

}  // namespace fake
