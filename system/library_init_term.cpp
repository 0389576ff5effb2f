#include "system/library_init_term.h"

#include "console/console_output.h"
#include "console/console_state.h"
#include "package/fatal_error.h"

namespace tl {

uint32_t LibraryInitTerm(uint32_t, uint32_t flag) {
  if (flag == kLibraryLoad) {
    AddShutdownStep(CloseConsoleOutput);
    AddShutdownStep(ShowFatalErrorBox);
    ConsoleStartup();
    OpenConsoleOutput(StandardOutput());
  } else {
    RunShutdownList();
  }
  return 1;
}

}  // namespace tl
