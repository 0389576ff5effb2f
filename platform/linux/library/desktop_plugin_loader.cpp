// Built into the library: the desktop services, forwarded to the plugin
// that sits beside the library, the Wayland one or the X11 one. Where none
// can be loaded there is no desktop: an empty list, failing entry
// services, no box; and when a display is set, standard error says why,
// once. The plugin keeps its connection between calls and is not made for
// threads: every call reaches it in the switch list's turn, which the call
// frame holds for each switch list function and the fatal stop's box takes
// (SwitchListLock, package/call_frame.h), so none is taken here.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/desktop_plugin.h"
#include "platform/linux/process/own_writes.h"

namespace host {

namespace {

constexpr char kX11Plugin[] = "libtlfunc-x11.so";
constexpr char kWaylandPlugin[] = "libtlfunc-wayland.so";
constexpr uint32_t kNoEntry = 1;

// Beside the library's real file: the interpreter may have opened it
// through a link of another name in another folder (libTLFUNC.so).
std::string PluginBesideThisLibrary(const char* name) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PluginBesideThisLibrary), &info) == 0 || info.dli_fname == nullptr)
    return name;
  char* real = realpath(info.dli_fname, nullptr);
  std::string path = real ? real : info.dli_fname;
  std::free(real);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

void Say(const std::string& line) {
  std::string text = "TLFUNC: " + line + "\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

// The user has a desktop and would see an empty list without knowing why.
void Tell(const std::string& why) {
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) Say("no window list, the desktop plugin cannot be used: " + why);
}

// The plugin `name`; where it cannot be loaded, standard error says why
// unless `quiet`.
void* Open(const char* name, bool quiet = false) {
  void* plugin = dlopen(PluginBesideThisLibrary(name).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) plugin = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr && !quiet) {
    const char* error = dlerror();
    Tell(error ? error : name);
  }
  return plugin;
}

const DesktopServices* ServicesOf(void* plugin, const char* name) {
  if (plugin == nullptr) return nullptr;
  auto entry = reinterpret_cast<decltype(&tlDesktopServices)>(dlsym(plugin, "tlDesktopServices"));
  // Both sides check: a plugin from before the version was passed ignores
  // it, but its table does not start with this one.
  const DesktopServices* services = entry ? entry(kDesktopInterfaceVersion) : nullptr;
  if (services == nullptr || services->interfaceVersion != kDesktopInterfaceVersion) {
    Tell(std::string(name) + " is of another build");
    return nullptr;
  }
  return services;
}

// What the compositor offers; the plugin stays loaded, since its
// connection is kept.
WaylandOffer Ask(void* wayland) {
  auto probe = reinterpret_cast<decltype(&tlWaylandWindowList)>(dlsym(wayland, "tlWaylandWindowList"));
  return probe ? probe() : WaylandOffer::kNoCompositor;
}

// The one step that lets KWin list its windows to this interpreter, where
// no desktop file of the package's names its executable: KWin finds a
// program's desktop file by the path of its executable in Exec.
std::string KwinStep() {
  char path[4096];
  ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
  const std::string executable = size > 0 ? std::string(path, static_cast<std::size_t>(size)) : "/usr/bin/rexx";
  const std::string name = executable.substr(executable.rfind('/') + 1);
  // The user's own desktop files, where KDE reads them.
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string folder = data && data[0] == '/' ? std::string(data) + "/applications" : "~/.local/share/applications";
  return "KWin lists its windows only to programs whose desktop file asks for it; for " + executable +
         ", put a file " + name + "-tlfunc.desktop in " + folder + " with the lines [Desktop Entry], "
         "Type=Application, Name=" + name + ", NoDisplay=true, Exec=" + executable +
         " and X-KDE-Wayland-Interfaces=org_kde_plasma_window_management; ";
}

// The Wayland plugin where the compositor offers a window list (its list
// has the native windows, which the X11 one lacks); else the X11 plugin
// where DISPLAY is set. TLFUNC_DESKTOP=x11 or wayland chooses. A session
// without WAYLAND_DISPLAY never loads the Wayland plugin.
const DesktopServices* Load() {
  const char* chosen = std::getenv("TLFUNC_DESKTOP");
  std::string choice = chosen ? chosen : "";
  if (choice == "x11") return ServicesOf(Open(kX11Plugin), kX11Plugin);
  if (choice == "wayland" || Set("WAYLAND_DISPLAY")) {
    // A build without the Wayland plugin still lists X11 windows, silently.
    void* wayland = Open(kWaylandPlugin, choice != "wayland" && Set("DISPLAY"));
    const DesktopServices* services = ServicesOf(wayland, kWaylandPlugin);
    WaylandOffer offer = services ? Ask(wayland) : WaylandOffer::kNoCompositor;
    if (offer == WaylandOffer::kWindowList || choice == "wayland") return services;
    bool x11 = Set("DISPLAY");
    const std::string rest = x11 ? "only X11 windows are listed" : "the list is empty";
    if (offer == WaylandOffer::kNone) Say("the Wayland compositor offers no window list to clients; " + rest);
    if (offer == WaylandOffer::kKwinRefuses) Say(KwinStep() + rest);
    // Without X, the Wayland plugin still shows the message box.
    if (!x11) return services;
  }
  return ServicesOf(Open(kX11Plugin), kX11Plugin);
}

const DesktopServices* Desktop() {
  static const DesktopServices* services = Load();
  return services;
}

// The plugin's table, for one call. What the plugin writes (the desktop
// connection) is the package's own, not output that reached the terminal.
struct PluginTurn {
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
