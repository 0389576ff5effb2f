#include "package/call_frame.h"

#include "package/conversions.h"
#include "platform/call_end.h"

namespace tl {

void SetResult(const ShortText& text, ResultRecord& result) {
  if (result.record == nullptr) return;
  rexx::RXSTRING& record = *result.record;
  const std::size_t needed = std::size_t{text.length} + 1;
  if (record.strptr == nullptr || result.capacity < needed) {
    // The SAA API lets a function hand back memory of its own, which the
    // interpreter then frees; the interpreter's buffer is never overrun.
    auto* buffer = static_cast<char*>(rexx::RexxAllocateMemory(ShortText::capacity + 1));
    if (buffer == nullptr) return;
    record.strptr = buffer;
    result.capacity = ShortText::capacity + 1;
  }
  record.strlength = text.length;
  TextToChars(text, record.strptr);
  result.stored = true;
}

ShortText Call::Arg(std::size_t n) const {
  if (argv == nullptr || n == 0 || n > argc) return ShortText();
  return ArgText(argv[n - 1].strptr);
}

bool CountAllowed(CountRule rule, std::size_t argc) {
  switch (rule) {
    case CountRule::Any: return true;
    case CountRule::AtLeastOne: return argc >= 1;
    case CountRule::ExactlyOne: return argc == 1;
    case CountRule::ExactlyTwo: return argc == 2;
  }
  return false;
}

std::mutex& ConsoleLock() {
  static std::mutex console;
  return console;
}

std::recursive_mutex& SwitchListLock() {
  static std::recursive_mutex switchList;
  return switchList;
}

const FunctionEntry FunctionTable[kFunctionCount] = {
#define TL_TABLE_ROW(position, name, entry, rule, subsystem) {#name, CountRule::rule, Subsystem::subsystem, &name},
    TL_FUNCTIONS(TL_TABLE_ROW)
#undef TL_TABLE_ROW
};

namespace {

// The work, then the platform told that the call has ended, while the
// caller's lock (if any) is still held.
void Work(const FunctionEntry& function, Call& call) {
  function.work(call);
  CallEnded();
}

// Kept out of the call frame, so that a call that takes no lock pays
// nothing for one. The call's one lock, for the whole call: the console's
// state, or the switch list's, which covers every desktop call the function
// makes (a count and the fill that follows it see one list).
__attribute__((noinline)) void WorkInTurn(const FunctionEntry& function, Call& call) {
  if (function.subsystem == Subsystem::Console) {
    const std::lock_guard turn(ConsoleLock());
    Work(function, call);
  } else {
    const std::lock_guard turn(SwitchListLock());
    Work(function, call);
  }
}

}  // namespace

std::size_t CallFunction(std::size_t position, std::size_t argc, rexx::RXSTRING* argv, rexx::RXSTRING* result) {
  const FunctionEntry& function = FunctionTable[position - 1];
  if (!CountAllowed(function.rule, argc)) return kInvalidCall;
  Call call{argc, argv, {result, result ? result->strlength : 0}};
  if (function.subsystem == Subsystem::None) Work(function, call);
  else WorkInTurn(function, call);
  if (!call.result.stored && result != nullptr) result->strlength = 0;
  return kValidCall;
}

}  // namespace tl
