// Placeholder until the X11 host lands: an empty switch list.
#include "platform/shell.h"
uint32_t WinQuerySwitchList(HAB, SWBLOCK*, uint32_t) { return 0; }
HSWITCH WinQuerySwitchHandle(HWND, PID) { return 0; }
uint32_t WinQuerySwitchEntry(HSWITCH, SWCNTRL*) { return 1; }
uint32_t WinChangeSwitchEntry(HSWITCH, const SWCNTRL*) { return 1; }
uint32_t WinSwitchToProgram(HSWITCH) { return 1; }
