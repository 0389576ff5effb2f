// The fatal error stop: the per-process shutdown steps, the report, and the
// end of the process with the error number as its exit status.
#pragma once

#include <cstdint>

#include "package/short_text.h"

namespace tl {

using ShutdownStep = void (*)();

// Last in, first out. A running step is already off the list, so running the
// list again finds only what was added since.
void AddShutdownStep(ShutdownStep step);
void RunShutdownList();

struct FatalErrorRecord {
  int32_t number = 0;
  uint32_t address = 0;  // offset of the raising code in its module; 0 = none pending
};
const FatalErrorRecord& FatalError();

// "Runtime error N at XXXXXXXX TID=T."
ShortText FatalErrorReport(const FatalErrorRecord& error, uint32_t threadId);

// Records the error and the caller's address, writes the report to handle
// 2, runs the shutdown list and ends the process. Never returns.
[[noreturn]] void RaiseFatalError(int32_t number);

// A shutdown step: shows the report in a message box while an error is pending.
void ShowFatalErrorBox();

}  // namespace tl
