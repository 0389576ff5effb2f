// Built into the desktop plugin: hands the library its services.
#include "platform/linux/desktop_plugin.h"

extern "C" __attribute__((visibility("default"))) const host::DesktopServices* tlDesktopServices(
    uint32_t interfaceVersion) {
  static constexpr host::DesktopServices services{
      host::kDesktopInterfaceVersion,
      WinQuerySwitchList, WinQuerySwitchHandle, WinQuerySwitchEntry, WinChangeSwitchEntry,
      WinSwitchToProgram, WinInitialize,        WinCreateMsgQueue,   WinMessageBox};
  return interfaceVersion == host::kDesktopInterfaceVersion ? &services : nullptr;
}
