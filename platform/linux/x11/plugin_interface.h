// The desktop services (switch list and message box) live in a plugin of
// their own, libtlfunc-x11.so, loaded at the first call that needs them:
// a program that never asks for the desktop never pays for loading xcb.
#pragma once

#include "platform/shell.h"
#include "platform/window.h"

namespace host {

struct DesktopServices {
  decltype(&::WinQuerySwitchList) querySwitchList;
  decltype(&::WinQuerySwitchHandle) querySwitchHandle;
  decltype(&::WinQuerySwitchEntry) querySwitchEntry;
  decltype(&::WinChangeSwitchEntry) changeSwitchEntry;
  decltype(&::WinSwitchToProgram) switchToProgram;
  decltype(&::WinInitialize) initialize;
  decltype(&::WinCreateMsgQueue) createMsgQueue;
  decltype(&::WinMessageBox) messageBox;
};

}  // namespace host

// The plugin's one export.
extern "C" const host::DesktopServices* tlDesktopServices();
