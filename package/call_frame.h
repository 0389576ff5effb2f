// What every exported function shares: the count test, argument reading,
// the result record, and the table of all 34 functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "package/function_list.h"
#include "package/short_text.h"
#include "platform/rexx_api.h"

namespace tl {

constexpr std::size_t kValidCall = 0;
constexpr std::size_t kInvalidCall = 40;

// The interpreter's result record, with the size of the buffer it came with.
struct ResultRecord {
  rexx::RXSTRING* record;
  std::size_t capacity;
  bool stored = false;
};

// Stores `text` and a zero byte in the result buffer. Where the buffer is
// missing or too small, a new one comes from the interpreter's allocator.
void SetResult(const ShortText& text, ResultRecord& result);

// One valid call as a function's work sees it.
struct Call {
  std::size_t argc;
  rexx::RXSTRING* argv;
  ResultRecord result;

  // ArgText of argument n, counted from 1.
  ShortText Arg(std::size_t n) const;
  void Store(const ShortText& text) { SetResult(text, result); }
};

enum class CountRule { Any, AtLeastOne, ExactlyOne, ExactlyTwo };
bool CountAllowed(CountRule rule, std::size_t argc);

// The state a call works on, kept between calls: the interpreter may call
// from several threads at once (ooRexx releases its lock during an external
// call), so each subsystem's calls take turns, each under its lock held for
// the whole call.
enum class Subsystem { None, SwitchList, Console };
// The console's: its screen model and the terminal it mirrors to.
std::mutex& ConsoleLock();
// The switch list's, which is also the desktop's: the desktop services keep
// one connection, which the switch list calls and the fatal stop's message
// box share. A fatal stop raised inside a switch list call shows its box
// in the turn the call already has: the thread that holds it may take it
// again.
std::recursive_mutex& SwitchListLock();

using FunctionWork = void (*)(Call&);
struct FunctionEntry {
  const char* name;  // the REXX name, mixed case
  CountRule rule;
  Subsystem subsystem;
  FunctionWork work;
};

constexpr std::size_t kFunctionCount = 34;
extern const FunctionEntry FunctionTable[kFunctionCount];

// The call frame: count test, then the work under its subsystem's lock,
// then the answer. A valid call that stored nothing leaves the empty text,
// never the interpreter's uninitialised buffer.
std::size_t CallFunction(std::size_t position, std::size_t argc, rexx::RXSTRING* argv, rexx::RXSTRING* result);

// The work of each function, declared from the list.
#define TL_DECLARE_WORK(position, name, entry, rule, subsystem) void name(Call& call);
TL_FUNCTIONS(TL_DECLARE_WORK)
#undef TL_DECLARE_WORK

}  // namespace tl
