// The window services that showing a message box needs, on the X display.
#include <cstring>

#include "platform/linux/x11/desktop_call.h"
#include "platform/linux/x11/display_connection.h"
#include "platform/linux/x11/message_box.h"
#include "platform/window.h"

namespace {

// Opened by WinInitialize and used by the box; the handles answered stand
// for it.
xcb_connection_t* display = nullptr;
int screenNumber = 0;

bool OpenDisplay() {
  if (display && xcb_connection_has_error(display)) {
    xcb_disconnect(display);
    display = nullptr;
  }
  const host::DesktopCall call;  // the connect only: the box waits for its user
  host::Connect outcome;
  if (!display) display = host::ConnectDisplay(&screenNumber, &outcome);
  return display != nullptr;
}

}  // namespace

HAB WinInitialize(uint32_t) { return OpenDisplay() ? 1 : 0; }

HMQ WinCreateMsgQueue(HAB hab, int32_t) { return hab != 0 && OpenDisplay() ? 1 : 0; }

uint32_t WinMessageBox(HWND, HWND, const char* text, const char* title, uint32_t, uint32_t style) {
  if (!OpenDisplay()) return MBID_ERROR;
  std::string_view body = text ? text : "";
  std::string_view caption = title ? title : "";
  bool shown = host::ShowMessageBox(display, screenNumber, body, caption, style & MB_ERROR);
  xcb_disconnect(display);
  display = nullptr;
  return shown ? MBID_OK : MBID_ERROR;
}
