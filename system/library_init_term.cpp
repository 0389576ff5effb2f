#include "system/library_init_term.h"

#include "console/console_output.h"
#include "console/console_state.h"
#include "package/call_frame.h"
#include "package/fatal_error.h"

namespace tl {

namespace {

// A fatal stop raised on one thread, or the end of the process, waits for a
// console call of another thread to finish before the output is closed.
void CloseConsoleOutputInTurn() {
  const std::lock_guard turn(ConsoleLock());
  CloseConsoleOutput();
}

}  // namespace

uint32_t LibraryInitTerm(uint32_t, uint32_t flag) {
  if (flag == kLibraryLoad) {
    AddShutdownStep(CloseConsoleOutputInTurn);
    AddShutdownStep(ShowFatalErrorBox);
    ConsoleStartup();
    OpenConsoleOutput(StandardOutput());
  } else {
    RunShutdownList();
  }
  return 1;
}

}  // namespace tl
