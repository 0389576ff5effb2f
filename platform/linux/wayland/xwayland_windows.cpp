/*
 * Fills in the pid or title that some Wayland toplevels lack, by matching them against the switch
 * entries of an X11 plugin loaded at run time. AskXwayland picks the toplevels and marks them as
 * asked, then hands them with the plugin's entries to TakeXwaylandFields, which writes into them
 * and marks their session's entries stale. The plugin is loaded only once a toplevel lacks
 * something and DISPLAY is set.
 */
#include "platform/linux/wayland/xwayland_windows.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/linux/codepage/cp866.h"
#include "platform/linux/desktop/switch_entries.h"
#include "platform/linux/desktop_plugin.h"

namespace host {

namespace {

constexpr char kX11Plugin[] = "libtlfunc-x11.so";

// The X11 plugin, from the folder this plugin was loaded from; loaded once.
const DesktopServices* X11Services() {
  // The initializer runs once, so a failure is kept too: later calls get nullptr without another
  // try.
  static const DesktopServices* services = [] () -> const DesktopServices* {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&X11Services), &info) == 0 || info.dli_fname == nullptr) return nullptr;
    std::string path = info.dli_fname;
    // Without a slash, npos + 1 wraps to 0 and the bare plugin name is left.
    path = path.substr(0, path.rfind('/') + 1) + kX11Plugin;
    void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = plugin ? reinterpret_cast<decltype(&tlDesktopServices)>(dlsym(plugin, "tlDesktopServices")) : nullptr;
    const DesktopServices* table = entry ? entry(kDesktopInterfaceVersion) : nullptr;
    return table && table->interfaceVersion == kDesktopInterfaceVersion ? table : nullptr;
  }();
  return services;
}

// The X11 plugin's entries, as a program would read them.
std::vector<SWENTRY> XWindows(const DesktopServices& x11) {
  uint32_t count = x11.querySwitchList(0, nullptr, 0);
  if (count == 0) return {};
  std::vector<unsigned char> block(SWBLOCK_HEADER + count * sizeof(SWENTRY));
  uint32_t written = x11.querySwitchList(0, reinterpret_cast<SWBLOCK*>(block.data()), static_cast<uint32_t>(block.size()));
  std::vector<SWENTRY> entries(written);
  // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
  if (written) std::memcpy(entries.data(), block.data() + SWBLOCK_HEADER, written * sizeof(SWENTRY));
  return entries;
}

}  // namespace

void TakeXwaylandFields(const std::vector<Toplevel*>& unasked, const std::vector<SWENTRY>& xWindows) {
  std::unordered_set<HWND> taken;
  for (Toplevel* toplevel : unasked) {
    // Entry titles are code page 866, cut as entries cut them.
    std::string title = Utf8ToCp866(toplevel->title).substr(0, sizeof(SWCNTRL::szSwtitle) - 1);
    for (const SWENTRY& entry : xWindows) {
      const SWCNTRL& x = entry.swctl;
      bool samePid = toplevel->pid != 0 && x.idProcess == toplevel->pid;
      bool sameTitle = !title.empty() && TitleOf(x) == title;
      // With pid 812 and no title, an entry of pid 812 matches; with neither, none does.
      bool match = toplevel->pid ? samePid && (sameTitle || title.empty()) : sameTitle;
      // Only a match claims its X window; if that one is taken, the search goes on, so two
      // toplevels alike in pid and title get different entries.
      if (!match || !taken.insert(x.hwnd).second) continue;
      if (!toplevel->pid) toplevel->pid = x.idProcess;
      if (toplevel->title.empty()) toplevel->title = Cp866ToUtf8(TitleOf(x));
      toplevel->desktop->entriesStale = true;
      break;
    }
  }
}

void AskXwayland(DesktopSession& desktop) {
  std::vector<Toplevel*> unasked;
  for (const auto& toplevel : desktop.toplevels)
    if (toplevel->plasma && toplevel->ready && !toplevel->pidAsked && (!toplevel->pid || toplevel->title.empty()))
      unasked.push_back(toplevel.get());
  if (unasked.empty()) return;
  // Marked before anything can fail, so a missing display or plugin is not tried again for these
  // windows.
  for (Toplevel* toplevel : unasked) toplevel->pidAsked = true;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return;
  const DesktopServices* x11 = X11Services();
  if (x11) TakeXwaylandFields(unasked, XWindows(*x11));
}

}  // namespace host
