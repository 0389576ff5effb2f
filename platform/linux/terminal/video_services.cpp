// The video services on the controlling terminal: every call changes the
// screen model first, then the renderer mirrors the change in one write.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/linux/terminal/renderer.h"
#include "platform/linux/terminal/screen_model.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/video_call_end.h"
#include "platform/linux/terminal/video_load.h"
#include "platform/video.h"

namespace host {

namespace {

// The platform's usual answers for refused calls.
constexpr uint16_t kOk = 0;
constexpr uint16_t kModeRefused = 355;
constexpr uint16_t kBadRow = 358;
constexpr uint16_t kBadColumn = 359;
constexpr uint16_t kBadParameters = 421;
constexpr uint16_t kBadHandle = 436;
constexpr uint16_t kBadLength = 438;

constexpr uint16_t kLast = 0xFFFF;  // the last row or column, or every line
constexpr int kDefaultCols = 80, kDefaultRows = 25;

struct Screen {
  Terminal terminal;
  ScreenModel model{kDefaultCols, kDefaultRows};
  Renderer renderer{model, terminal.Caps(), kDefaultCols, kDefaultRows};
  bool logicalSize = false;   // a mode was set: the model keeps its size
  bool cursorInDoubt = true;  // something else may have moved the cursor
  bool checked = false;       // this call of the package looked for foreign output
  bool begun = false;         // a service of this call of the package has begun
  // On a logical screen taller than the terminal: the terminal's cursor was
  // left on its last row since the last look for foreign output, and output
  // found since may have scrolled it, which does not scroll the model.
  bool leftOnLastRow = false, mayHaveScrolled = false;
  bool ignoresResize = false; // let a size request pass unanswered
  uint8_t fbType = 1, color = 4;
  uint16_t hres = 720, vres = 400;

  Screen() {
    int cols, rows;
    if (terminal.Size(cols, rows)) {
      model.Resize(cols, rows);
      renderer.SetTerminalSize(cols, rows);
    }
  }
};

int loading = 0;  // ConsoleLoading objects alive

// Kept out of line: every service asks for the screen, only the first
// makes it.
__attribute__((noinline)) Screen* MakeScreen() { return new Screen; }

// Never destroyed: the library's own unload still writes through it.
Screen& TheScreen() {
  static Screen* screen = MakeScreen();
  return *screen;
}

// Output that did not come from here reached the terminal.
void Foreign(Screen& s) {
  s.renderer.Forget();
  s.renderer.SetCaps(s.terminal.Caps());
  s.cursorInDoubt = true;
}

// The model is taller than the terminal and its cursor is on the row the
// terminal shows last, or below it, where the terminal's cursor is then.
bool OnLastRow(const Screen& s) {
  return s.model.Rows() > s.renderer.TerminalRows() &&
         s.model.CursorRow() >= s.renderer.TerminalRows() - 1;
}

// Ends a service. One that sets the cursor sends what the batch holds in
// one write; the cells and scrolls of the others wait for the cursor that
// ends the driver call, or for the end of the package's call, so that the
// whole driver call is one write and the pen stays set across its rows.
void End(Screen& s, bool placeCursor) {
  if (!placeCursor) return;
  s.renderer.PlaceCursor();
  s.terminal.Write(s.renderer.Finish());
  s.leftOnLastRow = s.leftOnLastRow || OnLastRow(s);
}

// What a service relies on of the terminal's state before it.
enum class Relies {
  Nothing,  // it only reads the model
  Checked,  // it answers the cursor: it looks for foreign output first
  Writes,   // it writes: on the look of its call, if there was one
};

// Whether the calling thread's call has used the screen: a call that did
// not (a pause, the window list) ends without touching it, so it needs
// none of the console's turn.
thread_local bool screenInCall = false;

// Whether `count` characters written at the model's cursor go out as the
// characters alone, and land where they should wherever the terminal's
// cursor is: the terminal's cursor is where this host left it, and they
// end on its row before the last column, or fill a row from its start, the
// wrap behind them a return and a newline. Other output between two calls
// (a `say`) ends on a row's start, so text after it still lands after it.
bool LandsAnywhere(const Screen& s, int count) {
  const int cols = s.model.Cols(), col = s.model.CursorCol();
  return count > 0 && !s.cursorInDoubt && !s.mayHaveScrolled && !s.renderer.Pending() &&
         s.terminal.Caps().cursorAddress && cols == s.renderer.TerminalCols() &&
         s.model.Rows() == s.renderer.TerminalRows() &&
         s.renderer.CursorAt(s.model.CursorRow(), col) &&
         (col + count < cols || (col == 0 && count <= cols));
}

// The terminal's size, read again after it said it changed.
void FollowSize(Screen& s) {
  int cols, rows;
  if (s.terminal.Size(cols, rows)) {
    s.renderer.SetTerminalSize(cols, rows);
    if (!s.logicalSize) s.model.Resize(cols, rows);
  }
}

// Brings the picture of the terminal up to date before a service works.
// Only the cursor's own question looks for foreign output (one read of the
// write count), and not even that for text that lands right wherever the
// terminal's cursor is (LandsAnywhere): what does not look now, a later
// look still finds. What the same call of the package writes after it
// relies on that look, and a call that did not look relies on nothing it
// did not write itself, so it needs no look at all.
Screen& Begin(Relies relies, int text = 0) {
  Screen& s = TheScreen();
  if (!std::exchange(s.begun, true)) {
    // The first service of the call: what may have changed since the last.
    screenInCall = true;
    if (s.terminal.Present()) {
      if (s.terminal.TakeLateAnswer()) Foreign(s);  // it may have been echoed
      FollowSize(s);  // the size is read once a call
    }
  }
  if (!s.terminal.Present()) return s;
  if (relies == Relies::Checked && loading == 0) {
    if (text > 0 && !s.renderer.Pending()) {
      if (LandsAnywhere(s, text)) {
        s.checked = true;
        return s;
      }
    }
    // Bytes still waiting go first, so that the count knows them.
    if (s.renderer.Pending()) End(s, true);
    const bool wasOnLastRow = std::exchange(s.leftOnLastRow, OnLastRow(s));
    if (s.terminal.OthersWrote()) {
      Foreign(s);
      FollowSize(s);  // a command that wrote may have taken a resize signal too
      // The model is redrawn once the cursor is known.
      s.mayHaveScrolled = wasOnLastRow;
    }
    s.checked = true;
  } else if (relies == Relies::Writes && !s.checked) {
    s.renderer.Doubt();
  }
  return s;
}

Rect WholeScreen(const ScreenModel& model) {
  return Rect{0, 0, model.Rows() - 1, model.Cols() - 1};
}

void ScrollUp(Screen& s, const Rect& rect, int lines, Cell fill) {
  s.model.ScrollUp(rect, lines, fill);
  s.renderer.Scrolled(rect, lines, fill);
}

// Copies the answer into the caller's record, no further than its cb says.
template <typename Record>
void CopyAnswer(Record* into, const Record& answer) {
  const size_t length = std::min<size_t>(into->cb, sizeof(Record));
  if (length > sizeof(into->cb))
    std::memcpy(reinterpret_cast<char*>(into) + sizeof(into->cb),
                reinterpret_cast<const char*>(&answer) + sizeof(into->cb),
                length - sizeof(into->cb));
}

// Waits until the terminal is `cols` x `rows`; false after the bound.
bool AwaitSize(Terminal& terminal, int cols, int rows) {
  constexpr int kStepMs = 10, kBoundMs = 500;
  for (int waited = 0; waited <= kBoundMs; waited += kStepMs) {
    int c, r;
    if (!terminal.Size(c, r)) return false;
    if (c == std::min(cols, 255) && r == std::min(rows, 255)) return true;
    const timespec step{0, kStepMs * 1000000L};
    nanosleep(&step, nullptr);
  }
  return false;
}

// The teletype's line feed: down a row, or the whole screen up at the bottom.
void LineFeed(Screen& s, int& row) {
  if (row + 1 < s.model.Rows()) {
    ++row;
  } else {
    ScrollUp(s, WholeScreen(s.model), 1, Cell{' ', s.model.At(row, 0).attr});
  }
}

}  // namespace

ConsoleLoading::ConsoleLoading() { ++loading; }
ConsoleLoading::~ConsoleLoading() { --loading; }

void VideoCallEnded() {
  if (!std::exchange(screenInCall, false)) return;
  Screen& s = TheScreen();
  End(s, s.renderer.Pending());
  s.checked = false;  // whatever comes between calls is not looked at
  s.begun = false;
}

}  // namespace host

using host::Begin;
using host::Cell;
using host::End;
using host::Rect;
using host::Relies;
using host::Screen;

uint16_t VioGetMode(VIOMODEINFO* mode, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  if (mode == nullptr || mode->cb < 12) return host::kBadLength;
  Screen& s = Begin(Relies::Nothing);
  VIOMODEINFO answer = *mode;
  answer.fbType = s.fbType;
  answer.color = s.color;
  answer.col = static_cast<uint16_t>(s.model.Cols());
  answer.row = static_cast<uint16_t>(s.model.Rows());
  answer.hres = s.hres;
  answer.vres = s.vres;
  host::CopyAnswer(mode, answer);
  return host::kOk;
}

uint16_t VioSetMode(VIOMODEINFO* mode, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  if (mode == nullptr || mode->cb < 12) return host::kBadLength;
  if ((mode->fbType & 0x02) != 0) return host::kModeRefused;  // text modes only
  if (mode->col < 1 || mode->col > host::ScreenModel::kMaxSide || mode->row < 1 ||
      mode->row > host::ScreenModel::kMaxSide)
    return host::kModeRefused;
  Screen& s = Begin(Relies::Writes);
  s.logicalSize = true;
  s.fbType = mode->fbType;
  s.color = mode->color;
  s.hres = mode->hres;
  s.vres = mode->vres;
  s.model.Resize(mode->col, mode->row);
  // A new mode starts on a blank screen, the cursor at home.
  s.model.ScrollUp(host::WholeScreen(s.model), s.model.Rows(), Cell{});
  s.model.SetCursor(0, 0);
  s.cursorInDoubt = false;
  s.renderer.ClearTerminal();
  const bool resize = s.terminal.Present() && (s.renderer.TerminalCols() != mode->col ||
                                               s.renderer.TerminalRows() != mode->row);
  if (resize) s.renderer.RequestSize(mode->col, mode->row);
  End(s, true);
  // A terminal that carries out the request may drop what comes before it
  // has taken the new size: wait for it, with a bound for those that ignore
  // the request, and start from a blank screen once it has. One that let
  // the bound pass is not waited for again.
  if (resize && s.terminal.Caps().cursorAddress && !s.ignoresResize) {
    if (host::AwaitSize(s.terminal, mode->col, mode->row)) {
      s.renderer.SetTerminalSize(mode->col, mode->row);
      s.renderer.ClearTerminal();
      End(s, true);
    } else {
      s.ignoresResize = true;
    }
  }
  return host::kOk;
}

uint16_t VioGetConfig(uint16_t configId, VIOCONFIGINFO* config, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  if (configId > 2) return host::kBadParameters;
  if (config == nullptr || config->cb < 4) return host::kBadLength;
  VIOCONFIGINFO answer = *config;
  answer.adapter = VIO_ADAPTER_VGA;
  host::CopyAnswer(config, answer);
  return host::kOk;
}

namespace host {
namespace {

// The cursor, after a look for foreign output where `text` characters to
// come need one; asks the terminal when the look found some.
void AnswerCursor(uint16_t* row, uint16_t* column, int text) {
  Screen& s = Begin(Relies::Checked, text);
  if (s.cursorInDoubt && host::loading == 0) {
    const host::CursorQuery query = s.terminal.AskCursor();
    // Not asked (keys typed ahead, a background job): asked next time.
    if (query.result != host::QueryResult::NotAsked) s.cursorInDoubt = false;
    if (query.result == host::QueryResult::Answered) {
      // Still where this host left it: the model's cursor holds, even where
      // a logical screen larger than the terminal shows it clipped.
      const bool unmoved =
          query.row == std::min(s.model.CursorRow(), s.renderer.TerminalRows() - 1) &&
          query.col == std::min(s.model.CursorCol(), s.renderer.TerminalCols() - 1);
      // On a row the terminal does not show, the answer is where it was
      // clipped to: the model's cursor stays on its hidden row.
      const bool hidden = s.model.CursorRow() >= s.renderer.TerminalRows();
      if (!unmoved && !hidden) s.model.SetCursor(query.row, query.col);
      s.renderer.CursorIs(query.row, query.col);
    } else {
      // Where the terminal's cursor is cannot be known: text at the cursor
      // goes where the terminal's is, as the interpreter's own output does.
      s.renderer.CursorAtModelsIfUnknown();
    }
  }
  if (std::exchange(s.mayHaveScrolled, false) && s.terminal.Present()) s.renderer.RedrawAll();
  *row = static_cast<uint16_t>(s.model.CursorRow());
  *column = static_cast<uint16_t>(s.model.CursorCol());
}

}  // namespace
}  // namespace host

uint16_t VioGetCurPos(uint16_t* row, uint16_t* column, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  if (row == nullptr || column == nullptr) return host::kBadParameters;
  host::AnswerCursor(row, column, 0);
  return host::kOk;
}

uint16_t VioGetCurPosForText(uint16_t* row, uint16_t* column, uint16_t count, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  if (row == nullptr || column == nullptr) return host::kBadParameters;
  host::AnswerCursor(row, column, count);
  return host::kOk;
}

uint16_t VioSetCurPos(uint16_t row, uint16_t column, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  Screen& s = Begin(Relies::Writes);
  if (row >= s.model.Rows()) return host::kBadRow;
  if (column >= s.model.Cols()) return host::kBadColumn;
  s.model.SetCursor(row, column);
  s.cursorInDoubt = false;
  End(s, true);
  return host::kOk;
}

uint16_t VioReadCellStr(uint8_t* cells, uint16_t* length, uint16_t row, uint16_t column,
                        uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  if (cells == nullptr || length == nullptr) return host::kBadParameters;
  Screen& s = Begin(Relies::Nothing);
  if (row >= s.model.Rows()) return host::kBadRow;
  if (column >= s.model.Cols()) return host::kBadColumn;
  const int available = 2 * ((s.model.Rows() - row) * s.model.Cols() - column);
  const int n = std::min<int>(*length, available);
  const int start = row * s.model.Cols() + column;
  for (int i = 0; i < n; ++i) {
    const int at = start + i / 2;
    const Cell cell = s.model.At(at / s.model.Cols(), at % s.model.Cols());
    cells[i] = i % 2 == 0 ? cell.ch : cell.attr;
  }
  *length = static_cast<uint16_t>(n);
  return host::kOk;
}

uint16_t VioScrollUp(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                     uint16_t lines, const uint8_t* cell, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  if (cell == nullptr) return host::kBadParameters;
  Screen& s = Begin(Relies::Writes);
  if (top >= s.model.Rows()) return host::kBadRow;
  if (left >= s.model.Cols()) return host::kBadColumn;
  const Rect rect{top, left, std::min<int>(bottom, s.model.Rows() - 1),
                  std::min<int>(right, s.model.Cols() - 1)};
  if (rect.bottom < rect.top || rect.right < rect.left) return host::kBadParameters;
  if (lines == 0) return host::kOk;
  host::ScrollUp(s, rect, lines == host::kLast ? rect.Height() : lines, Cell{cell[0], cell[1]});
  End(s, false);
  return host::kOk;
}

uint16_t VioWrtCharStrAtt(const char* chars, uint16_t count, uint16_t row, uint16_t column,
                          const uint8_t* attr, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  if (chars == nullptr || attr == nullptr) return host::kBadParameters;
  Screen& s = Begin(Relies::Writes);
  if (row >= s.model.Rows()) return host::kBadRow;
  if (column >= s.model.Cols()) return host::kBadColumn;
  const int written =
      s.model.Write(row, column, reinterpret_cast<const uint8_t*>(chars), count, *attr);
  s.renderer.DrawCells(row, column, written);
  End(s, false);
  return host::kOk;
}

uint16_t VioWrtTTY(const char* chars, uint16_t count, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  if (chars == nullptr) return host::kBadParameters;
  Screen& s = Begin(Relies::Writes);
  int row = s.model.CursorRow(), col = s.model.CursorCol();
  const int lastCol = s.model.Cols() - 1;
  for (uint16_t i = 0; i < count; ++i) {
    const auto byte = static_cast<uint8_t>(chars[i]);
    switch (byte) {
      case 7: s.renderer.Bell(); break;
      case 8: col = std::max(col - 1, 0); break;
      case 9: col = std::min((col / 8 + 1) * 8, lastCol); break;
      case 10: host::LineFeed(s, row); break;
      case 13: col = 0; break;
      default:
        // A teletype keeps the colours already on the screen.
        s.model.Write(row, col, &byte, 1, s.model.At(row, col).attr);
        s.renderer.DrawCells(row, col, 1);
        if (++col > lastCol) {
          col = 0;
          host::LineFeed(s, row);
        }
    }
  }
  s.model.SetCursor(row, col);
  End(s, true);
  return host::kOk;
}

uint16_t VioSetState(void* state, uint16_t hvio) {
  if (hvio != 0) return host::kBadHandle;
  auto* intensity = static_cast<VIOINTENSITY*>(state);
  if (intensity == nullptr || intensity->cb < sizeof(VIOINTENSITY)) return host::kBadLength;
  if (intensity->type != 2 || intensity->fs > 1) return host::kBadParameters;
  Screen& s = Begin(Relies::Writes);
  const bool bright = intensity->fs == 1;
  if (bright != s.model.BrightBackground()) {
    s.model.SetBrightBackground(bright);
    s.renderer.IntensityChanged();  // the real screen changes at once
  }
  End(s, true);
  return host::kOk;
}
