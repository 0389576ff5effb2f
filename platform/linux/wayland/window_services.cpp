// The window services that showing a message box needs, on the Wayland
// compositor.
#include "platform/linux/wayland/message_box.h"
#include "platform/window.h"

HAB WinInitialize(uint32_t) { return 1; }

HMQ WinCreateMsgQueue(HAB hab, int32_t) { return hab != 0 ? 1 : 0; }

uint32_t WinMessageBox(HWND, HWND, const char* text, const char* title, uint32_t, uint32_t) {
  return host::ShowMessageBox(text ? text : "", title ? title : "") ? MBID_OK : MBID_ERROR;
}
