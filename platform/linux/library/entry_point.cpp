// The system loader's part: the ELF constructor and destructor run the
// library's load and unload entry point once per process.
#include "platform/call_end.h"
#include "platform/linux/terminal/video_load.h"
#include "system/library_init_term.h"

namespace {

// Each is a call of the package like the functions', ended as they are.
__attribute__((constructor)) void LoadIntoProcess() {
  const host::ConsoleLoading loading;  // start-up asks the terminal nothing
  tl::LibraryInitTerm(0, tl::kLibraryLoad);
  CallEnded();
}
__attribute__((destructor)) void UnloadFromProcess() {
  tl::LibraryInitTerm(0, tl::kLibraryUnload);
  CallEnded();
}

}  // namespace
