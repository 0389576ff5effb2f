// Built into the library: the desktop services, forwarded to the plugin
// that sits beside the library. Where it cannot be loaded there is no
// desktop: an empty list, failing entry services, no box; and when a
// display is set, standard error says why, once.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/desktop_plugin.h"
#include "platform/linux/process/own_writes.h"

namespace host {

namespace {

constexpr char kPluginName[] = "libtlfunc-x11.so";
constexpr uint32_t kNoEntry = 1;

std::string PluginBesideThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PluginBesideThisLibrary), &info) == 0 || info.dli_fname == nullptr)
    return kPluginName;
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? kPluginName : path.substr(0, slash + 1) + kPluginName;
}

// The user has a desktop and would see an empty list without knowing why.
void Tell(const std::string& why) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return;
  std::string line = "TLFUNC: no window list, the desktop plugin cannot be used: " + why + "\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

const DesktopServices* Load() {
  void* plugin = dlopen(PluginBesideThisLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) plugin = dlopen(kPluginName, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    const char* error = dlerror();
    Tell(error ? error : kPluginName);
    return nullptr;
  }
  auto entry = reinterpret_cast<decltype(&tlDesktopServices)>(dlsym(plugin, "tlDesktopServices"));
  // Both sides check: a plugin from before the version was passed ignores
  // it, but its table does not start with this one.
  const DesktopServices* services = entry ? entry(kDesktopInterfaceVersion) : nullptr;
  if (services == nullptr || services->interfaceVersion != kDesktopInterfaceVersion) {
    Tell(std::string(kPluginName) + " is of another build");
    return nullptr;
  }
  return services;
}

const DesktopServices* Desktop() {
  static const DesktopServices* services = Load();
  return services;
}

}  // namespace

}  // namespace host

uint32_t WinQuerySwitchList(HAB hab, SWBLOCK* block, uint32_t length) {
  const auto* d = host::Desktop();
  if (d) {
    const host::OwnWrites own;  // the desktop connection
    return d->querySwitchList(hab, block, length);
  }
  if (block != nullptr && length >= SWBLOCK_HEADER) block->cswentry = 0;
  return 0;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid) {
  const auto* d = host::Desktop();
  if (!d) return 0;
  const host::OwnWrites own;  // the desktop connection
  return d->querySwitchHandle(hwnd, pid);
}

uint32_t WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* control) {
  const auto* d = host::Desktop();
  if (!d) return host::kNoEntry;
  const host::OwnWrites own;  // the desktop connection
  return d->querySwitchEntry(handle, control);
}

uint32_t WinChangeSwitchEntry(HSWITCH handle, const SWCNTRL* control) {
  const auto* d = host::Desktop();
  if (!d) return host::kNoEntry;
  const host::OwnWrites own;  // the desktop connection
  return d->changeSwitchEntry(handle, control);
}

uint32_t WinSwitchToProgram(HSWITCH handle) {
  const auto* d = host::Desktop();
  if (!d) return host::kNoEntry;
  const host::OwnWrites own;  // the desktop connection
  return d->switchToProgram(handle);
}

HAB WinInitialize(uint32_t options) {
  const auto* d = host::Desktop();
  if (!d) return 0;
  const host::OwnWrites own;  // the desktop connection
  return d->initialize(options);
}

HMQ WinCreateMsgQueue(HAB hab, int32_t size) {
  const auto* d = host::Desktop();
  if (!d) return 0;
  const host::OwnWrites own;  // the desktop connection
  return d->createMsgQueue(hab, size);
}

uint32_t WinMessageBox(HWND parent, HWND owner, const char* text, const char* title, uint32_t id, uint32_t style) {
  const auto* d = host::Desktop();
  if (!d) return MBID_ERROR;
  const host::OwnWrites own;  // the desktop connection
  return d->messageBox(parent, owner, text, title, id, style);
}
