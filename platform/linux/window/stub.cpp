// Placeholder until the X11 message box lands: no desktop.
#include "platform/window.h"
HAB WinInitialize(uint32_t) { return 0; }
HMQ WinCreateMsgQueue(HAB, int32_t) { return 0; }
uint32_t WinMessageBox(HWND, HWND, const char*, const char*, uint32_t, uint32_t) { return MBID_ERROR; }
