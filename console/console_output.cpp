#include "console/console_output.h"

#include "console/console_state.h"
#include "package/call_frame.h"
#include "platform/video.h"

namespace tl {

namespace {

constexpr uint16_t kScreen = 0;
// Set up at compile time: the library's load may use it before any
// dynamic initialisation has run.
constinit ConsoleOutput standardOutput;

bool CloseNothing(ConsoleOutput&) { return true; }

bool OpenConsoleDriver(ConsoleOutput& channel) {
  channel.output = ConsoleFlush;
  channel.flush = ConsoleFlush;
  channel.close = CloseNothing;
  return true;
}

void CallRoutine(ChannelRoutine routine, ConsoleOutput& channel) {
  if (routine != nullptr) routine(channel);
}

void Append(ConsoleOutput& channel, std::string_view chars) {
  // A closed channel has nowhere to send its text.
  if (channel.mode != ConsoleOutput::Mode::Output) return;
  for (char c : chars) {
    channel.buffer[channel.count++] = c;
    if (channel.count == channel.capacity) {
      CallRoutine(channel.output, channel);
      channel.count = 0;
    }
  }
}

// One call of the driver: the tracked cursor and the run of ordinary
// characters not yet written.
class Run {
 public:
  Run() {
    VioGetCurPos(&row_, &column_, kScreen);
    StartAtCursor();
  }

  void Put(char c) {
    const ConsoleState& s = Console();
    switch (c) {
      case '\n':
        Flush();
        if (s.windowBottom > row_) ++row_;
        else ScrollWindowUp();
        StartAtCursor();
        break;
      case '\r':
        Flush();
        column_ = s.windowLeft;
        StartAtCursor();
        break;
      case '\b':
        Flush();
        if (column_ > s.windowLeft) --column_;
        StartAtCursor();
        break;
      case '\a':
        VioWrtTTY(&c, 1, kScreen);
        break;
      default:
        chars_[length_++] = c;
        ++column_;
        if (column_ > s.windowRight) {
          Flush();
          column_ = s.windowLeft;
          ++row_;
          if (row_ > s.windowBottom) {
            ScrollWindowUp();
            row_ = s.windowBottom;
          }
          StartAtCursor();
        }
    }
  }

  void Finish() {
    Flush();
    VioSetCurPos(row_, column_, kScreen);
  }

 private:
  void StartAtCursor() {
    startRow_ = row_;
    startColumn_ = column_;
  }

  void Flush() {
    if (length_ > 0) {
      const uint8_t attr = Console().attr;
      VioWrtCharStrAtt(chars_, length_, startRow_, startColumn_, &attr, kScreen);
      length_ = 0;
    }
    StartAtCursor();
  }

  uint16_t row_ = 0, column_ = 0;
  uint16_t startRow_ = 0, startColumn_ = 0;
  // A run ends at the window's right edge, so it never holds more than 256.
  char chars_[256];
  uint16_t length_ = 0;
};

}  // namespace

ConsoleOutput& StandardOutput() { return standardOutput; }

void OpenConsoleOutput(ConsoleOutput& channel) {
  channel.mode = ConsoleOutput::Mode::Closed;
  channel.capacity = ConsoleOutput::kCapacity;
  channel.count = 0;
  channel.open = OpenConsoleDriver;
  channel.mode = ConsoleOutput::Mode::Output;
  channel.open(channel);
}

void WriteText(ConsoleOutput& channel, const ShortText& text) { Append(channel, text.view()); }

void FlushOutput(ConsoleOutput& channel) {
  if (channel.mode == ConsoleOutput::Mode::Output) CallRoutine(channel.flush, channel);
}

void WriteLineEnd(ConsoleOutput& channel) {
  Append(channel, "\r\n");
  FlushOutput(channel);
}

bool ConsoleFlush(ConsoleOutput& channel) {
  WriteToScreen(channel.count, channel.buffer);
  channel.count = 0;
  return true;
}

void CloseConsoleOutput(ConsoleOutput& channel) {
  if (channel.mode != ConsoleOutput::Mode::Output) return;
  // An empty buffer writes nothing: unloading never touches the screen.
  if (channel.count > 0) CallRoutine(channel.output, channel);
  channel.count = 0;
  CallRoutine(channel.close, channel);
  channel.mode = ConsoleOutput::Mode::Closed;
}

void CloseConsoleOutput() { CloseConsoleOutput(standardOutput); }

void WriteToScreen(uint16_t count, const char* chars) {
  Run run;
  for (uint16_t i = 0; i < count; ++i) run.Put(chars[i]);
  run.Finish();
}

void ScrollWindowUp() {
  const ConsoleState& s = Console();
  BlankCell blank = MakeBlankCell();
  VioScrollUp(s.windowTop, s.windowLeft, s.windowBottom, s.windowRight, 1, blank.cell, kScreen);
}

void CrtWrite(Call& call) {
  for (ULONG n = 1; n <= call.argc; ++n) {
    WriteText(standardOutput, call.Arg(n));
    FlushOutput(standardOutput);
  }
}

void CrtWriteLn(Call& call) {
  for (ULONG n = 1; n <= call.argc; ++n) {
    WriteText(standardOutput, call.Arg(n));
    WriteLineEnd(standardOutput);
  }
}

}  // namespace tl
