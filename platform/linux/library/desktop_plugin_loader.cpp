// Built into the library: the desktop services, forwarded to the plugin
// that sits beside the library. Where it cannot be loaded there is no
// desktop: an empty list, failing entry services, no box; and when a
// display is set, standard error says why, once. The plugin keeps its
// connection between calls and is not made for threads: its calls, the
// message box of a fatal stop included, take turns under one lock.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/linux/desktop_plugin.h"
#include "platform/linux/process/own_writes.h"

namespace host {

namespace {

constexpr char kPluginName[] = "libtlfunc-x11.so";
constexpr uint32_t kNoEntry = 1;

// Beside the library's real file: the interpreter may have opened it
// through a link of another name in another folder (libTLFUNC.so).
std::string PluginBesideThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PluginBesideThisLibrary), &info) == 0 || info.dli_fname == nullptr)
    return kPluginName;
  char* real = realpath(info.dli_fname, nullptr);
  std::string path = real ? real : info.dli_fname;
  std::free(real);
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

std::mutex pluginLock;

const DesktopServices* Desktop() {
  static const DesktopServices* services = Load();
  return services;
}

// The plugin's table, for the calls made while this is held.
// What the plugin writes (the desktop connection) is the package's own, not
// output that reached the terminal.
struct PluginTurn {
  std::lock_guard<std::mutex> turn{pluginLock};
  const DesktopServices* const services = Desktop();
  const OwnWrites own;
};

}  // namespace

}  // namespace host

uint32_t WinQuerySwitchList(HAB hab, SWBLOCK* block, uint32_t length) {
  const host::PluginTurn plugin;
  const auto* d = plugin.services;
  if (d) return d->querySwitchList(hab, block, length);
  if (block != nullptr && length >= SWBLOCK_HEADER) block->cswentry = 0;
  return 0;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid) {
  const host::PluginTurn plugin;
  const auto* d = plugin.services;
  return d ? d->querySwitchHandle(hwnd, pid) : 0;
}

uint32_t WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* control) {
  const host::PluginTurn plugin;
  const auto* d = plugin.services;
  return d ? d->querySwitchEntry(handle, control) : host::kNoEntry;
}

uint32_t WinChangeSwitchEntry(HSWITCH handle, const SWCNTRL* control) {
  const host::PluginTurn plugin;
  const auto* d = plugin.services;
  return d ? d->changeSwitchEntry(handle, control) : host::kNoEntry;
}

uint32_t WinSwitchToProgram(HSWITCH handle) {
  const host::PluginTurn plugin;
  const auto* d = plugin.services;
  return d ? d->switchToProgram(handle) : host::kNoEntry;
}

HAB WinInitialize(uint32_t options) {
  const host::PluginTurn plugin;
  const auto* d = plugin.services;
  return d ? d->initialize(options) : 0;
}

HMQ WinCreateMsgQueue(HAB hab, int32_t size) {
  const host::PluginTurn plugin;
  const auto* d = plugin.services;
  return d ? d->createMsgQueue(hab, size) : 0;
}

uint32_t WinMessageBox(HWND parent, HWND owner, const char* text, const char* title, uint32_t id, uint32_t style) {
  const host::PluginTurn plugin;
  const auto* d = plugin.services;
  return d ? d->messageBox(parent, owner, text, title, id, style) : MBID_ERROR;
}
