// Built into the desktop plugin: hands the library its services.
#include "platform/linux/desktop_plugin.h"

extern "C" __attribute__((visibility("default"))) const host::DesktopServices* tlDesktopServices(
    uint32_t interfaceVersion) {
  return host::PluginServices(interfaceVersion);
}
