// The process's standard text output channel and the console driver behind
// it: text at the cursor, in the current attribute, wrapping at the
// window's right edge and scrolling at its bottom.
#pragma once

#include <cstdint>

#include "package/short_text.h"

namespace tl {

struct ConsoleOutput;
using ChannelRoutine = bool (*)(ConsoleOutput&);

struct ConsoleOutput {
  enum class Mode { Closed, Output };
  static constexpr uint16_t kCapacity = 128;

  Mode mode = Mode::Closed;
  uint16_t capacity = kCapacity;
  uint16_t count = 0;
  char buffer[kCapacity]{};
  ChannelRoutine open = nullptr;
  ChannelRoutine output = nullptr;  // called when the buffer is full
  ChannelRoutine flush = nullptr;   // called at the end of every write
  ChannelRoutine close = nullptr;
};

ConsoleOutput& StandardOutput();

void OpenConsoleOutput(ConsoleOutput& channel);
void WriteText(ConsoleOutput& channel, const ShortText& text);
void FlushOutput(ConsoleOutput& channel);
void WriteLineEnd(ConsoleOutput& channel);
bool ConsoleFlush(ConsoleOutput& channel);
void CloseConsoleOutput(ConsoleOutput& channel);
// The shutdown step: closes the standard output channel.
void CloseConsoleOutput();

// The driver: writes `count` characters at the cursor and sets the cursor
// after them.
void WriteToScreen(uint16_t count, const char* chars);
void ScrollWindowUp();

}  // namespace tl
