#include "console/console_output.h"

#include <algorithm>
#include <cstring>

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
  if (channel.mode != ConsoleOutput::Mode::Output || channel.capacity == 0) return;
  while (!chars.empty()) {
    const std::size_t n = std::min<std::size_t>(channel.capacity - channel.count, chars.size());
    std::memcpy(channel.buffer + channel.count, chars.data(), n);
    channel.count = static_cast<uint16_t>(channel.count + n);
    chars.remove_prefix(n);
    if (channel.count == channel.capacity) {
      CallRoutine(channel.output, channel);
      channel.count = 0;
    }
  }
}

// The characters the driver acts on (line feed, return, backspace, bell)
// are controls; every other byte is a character. Answers how many of the
// `n` characters come before the first control: a search for each of the
// four, which the C library makes a block at a time.
std::size_t OrdinaryRun(const char* chars, std::size_t n) {
  // All four lie below 14: text with no byte below it, the most of any,
  // is seen so sixteen bytes at a time.
  using Lanes = uint8_t __attribute__((vector_size(16)));
  std::size_t below = 0;
  for (; below + 16 <= n; below += 16) {
    Lanes sixteen;
    std::memcpy(&sixteen, chars + below, 16);
    const Lanes low = sixteen < 14;
    uint64_t halves[2];
    std::memcpy(halves, &low, 16);
    if ((halves[0] | halves[1]) != 0) break;
  }
  while (below < n && static_cast<uint8_t>(chars[below]) >= 14) ++below;
  if (below == n) return n;
  for (const char control : {'\n', '\r', '\b', '\a'})
    if (const void* found = std::memchr(chars + below, control, n - below))
      n = static_cast<std::size_t>(static_cast<const char*>(found) - chars);
  return n;
}

// One call of the driver: the tracked cursor and the run of ordinary
// characters not yet written.
class Run {
 public:
  // `plainText`: the count of the characters to come, when none is a
  // control character; else 0.
  explicit Run(uint16_t plainText) : plain_(plainText > 0) {
    if (plain_) VioGetCurPosForText(&row_, &column_, plainText, kScreen);
    else VioGetCurPos(&row_, &column_, kScreen);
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

  // Takes the ordinary characters from the start of `chars` that fit on
  // the row before the window's last column, at once; answers how many.
  uint16_t PutOrdinary(const char* chars, uint16_t count) {
    const ConsoleState& s = Console();
    const int room = std::max(std::min<int>(count, s.windowRight - column_), 0);
    // Text already found plain needs no second look for control characters.
    const int n = plain_ ? room : static_cast<int>(OrdinaryRun(chars, static_cast<std::size_t>(room)));
    std::memcpy(chars_ + length_, chars, static_cast<std::size_t>(n));
    length_ = static_cast<uint16_t>(length_ + n);
    column_ = static_cast<uint16_t>(column_ + n);
    return static_cast<uint16_t>(n);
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

  const bool plain_;  // no character of the call's text is a control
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

namespace {

// Text that the screen may write wherever its cursor is: characters only.
uint16_t PlainText(uint16_t count, const char* chars) {
  return OrdinaryRun(chars, count) == count ? count : 0;
}

}  // namespace

void WriteToScreen(uint16_t count, const char* chars) {
  Run run(PlainText(count, chars));
  for (uint16_t i = 0; i < count;) {
    const uint16_t n = run.PutOrdinary(chars + i, static_cast<uint16_t>(count - i));
    i = static_cast<uint16_t>(i + n);
    if (n == 0) run.Put(chars[i++]);
  }
  run.Finish();
}

void ScrollWindowUp() {
  const ConsoleState& s = Console();
  BlankCell blank = MakeBlankCell();
  VioScrollUp(s.windowTop, s.windowLeft, s.windowBottom, s.windowRight, 1, blank.cell, kScreen);
}

void CrtWrite(Call& call) {
  for (std::size_t n = 1; n <= call.argc; ++n) {
    WriteText(standardOutput, call.Arg(n));
    FlushOutput(standardOutput);
  }
}

void CrtWriteLn(Call& call) {
  for (std::size_t n = 1; n <= call.argc; ++n) {
    WriteText(standardOutput, call.Arg(n));
    WriteLineEnd(standardOutput);
  }
}

}  // namespace tl
