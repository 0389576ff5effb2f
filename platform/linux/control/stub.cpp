// Placeholder until the control program host lands.
#include <unistd.h>
#include "platform/control.h"
uint32_t DosSleep(uint32_t) { return 0; }
uint32_t DosBeep(uint32_t, uint32_t) { return 0; }
uint32_t DosWrite(uint32_t h, const void* b, uint32_t n, uint32_t* w) { *w = static_cast<uint32_t>(write(static_cast<int>(h), b, n)); return 0; }
// Ends the process at once, running no atexit handlers and flushing no stdio buffers.
void DosExit(uint32_t, uint32_t result) { _exit(static_cast<int>(result)); }
// Answers something other than NO_ERROR and leaves both pointers as they were, so a caller must
// check before reading through them.
uint32_t DosGetInfoBlocks(TIB**, PIB**) { return 1; }
uint32_t DosQueryModFromEIP(uint32_t*, uint32_t*, uint32_t, char*, uintptr_t*, uintptr_t) { return 1; }
