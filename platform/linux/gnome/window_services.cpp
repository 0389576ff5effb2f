// The GNOME plugin shows no message box of its own: the shell is a Wayland
// compositor, and the library takes the box from the Wayland plugin.
#include "platform/window.h"

HAB WinInitialize(uint32_t) { return 0; }

HMQ WinCreateMsgQueue(HAB, int32_t) { return 0; }

uint32_t WinMessageBox(HWND, HWND, const char*, const char*, uint32_t, uint32_t) { return MBID_ERROR; }
