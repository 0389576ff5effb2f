// Built into the GNOME desktop plugin: hands the library its services, and
// tells whether GNOME Shell runs on the session bus and lends its windows
// through the package's extension.
#include "platform/linux/desktop_plugin.h"
#include "platform/linux/gnome/shell_session.h"

extern "C" __attribute__((visibility("default"))) const host::DesktopServices* tlDesktopServices(
    uint32_t interfaceVersion) {
  return host::PluginServices(interfaceVersion);
}

extern "C" __attribute__((visibility("default"))) host::GnomeOffer tlGnomeShellOffer() {
  const auto deadline = host::Clock::now() + host::kCallBound;
  host::ShellBus* bus = host::ShellBus::Open();
  if (!bus) return host::GnomeOffer::kNoShell;
  host::GnomeOffer offer = host::GnomeOffer::kNoShell;
  if (bus->HasOwner(host::kSwitchListName, deadline).value_or(false))
    offer = host::GnomeOffer::kExtension;
  else if (bus->HasOwner(host::kGnomeShellName, deadline).value_or(false))
    offer = host::GnomeOffer::kNoExtension;
  delete bus;
  return offer;
}
