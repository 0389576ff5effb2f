// The shell's switch list services, the same over every desktop: the
// plugin's backend (DesktopBackend) says what its protocol tells and does.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/linux/desktop/process_windows.h"
#include "platform/linux/desktop/switch_backend.h"
#include "platform/linux/process/process_tree.h"
#include "platform/shell.h"

namespace {

using host::ListView;

constexpr uint32_t kFailed = 1;

// The last call counted the list: the filling call that follows answers
// from the view the count came from, so that count and entries agree.
bool justCounted = false;

// One service call, held to its bound by the backend from start to end.
struct ServiceCall {
  ServiceCall() : backend(host::DesktopBackend()), afterCount(std::exchange(justCounted, false)) {
    backend.StartCall();
  }
  ~ServiceCall() { backend.EndCall(); }
  ServiceCall(const ServiceCall&) = delete;
  ServiceCall& operator=(const ServiceCall&) = delete;

  host::SwitchBackend& backend;
  const bool afterCount;
};

bool QueryEntry(host::SwitchBackend& backend, HSWITCH handle, SWCNTRL& control) {
  const SWENTRY* found = backend.Refresh(ListView::kWithPids) ? backend.Entries().Find(handle) : nullptr;
  control = found ? found->swctl : SWCNTRL{};
  // A process may start a session of its own, or end, at any time: read
  // now, as cheap as a look at its pid.
  if (found) control.idSession = host::SessionOf(control.idProcess);
  return found != nullptr;
}

}  // namespace

uint32_t WinQuerySwitchList(HAB, SWBLOCK* block, uint32_t length) {
  const ServiceCall call;
  if (!block) {
    // Counting needs no field of any window.
    if (!call.backend.Refresh(ListView::kCount)) return 0;
    justCounted = true;
    return static_cast<uint32_t>(call.backend.Entries().All().size());
  }
  if (length < SWBLOCK_HEADER) return 0;
  auto* bytes = reinterpret_cast<unsigned char*>(block);
  const uint32_t room = (length - SWBLOCK_HEADER) / sizeof(SWENTRY);
  uint32_t written = 0;
  if (call.backend.Refresh(call.afterCount ? ListView::kCounted : ListView::kNow)) {
    const std::vector<SWENTRY>& entries = call.backend.Entries().All();
    written = static_cast<uint32_t>(std::min<std::size_t>(room, entries.size()));
    if (written) std::memcpy(bytes + SWBLOCK_HEADER, entries.data(), written * sizeof(SWENTRY));
  }
  std::memcpy(bytes, &written, sizeof written);
  return written;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid) {
  const ServiceCall call;
  host::SwitchBackend& backend = call.backend;
  if (hwnd != 0) return backend.Refresh(ListView::kNow) && backend.Entries().Find(hwnd) ? hwnd : 0;
  if (!backend.Refresh(ListView::kWithPids)) return 0;
  const auto process = static_cast<pid_t>(pid);
  if (process == getpid())
    return backend.OwnWindow([&](bool tellYouth) { return host::WindowsOfProcess(backend, process, tellYouth); });
  host::ProcessWindows found = host::WindowsOfProcess(backend, process);
  return found.windows.empty() ? 0 : found.windows.front();
}

uint32_t WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* control) {
  const ServiceCall call;
  if (!control) return kFailed;
  return QueryEntry(call.backend, handle, *control) ? 0 : kFailed;
}

uint32_t WinChangeSwitchEntry(HSWITCH handle, const SWCNTRL* control) {
  const ServiceCall call;
  SWCNTRL current;
  if (!control || !QueryEntry(call.backend, handle, current)) return kFailed;
  // Only what differs is written, so handing back a queried record with one
  // field changed touches nothing else (a title cut to 63 characters stays
  // whole). The flag that hides an entry is SWL_INVISIBLE, and the one that
  // keeps it from being jumped to SWL_NOTJUMPABLE.
  host::EntryChange change;
  change.newTitle = host::TitleOf(*control);
  change.title = change.newTitle != host::TitleOf(current);
  change.visibility = control->uchVisibility != current.uchVisibility;
  change.hidden = (control->uchVisibility & SWL_INVISIBLE) != 0;
  change.jump = control->fbJump != current.fbJump;
  change.unjumpable = (control->fbJump & SWL_NOTJUMPABLE) != 0;
  return call.backend.Change(handle, change) ? 0 : kFailed;
}

uint32_t WinSwitchToProgram(HSWITCH handle) {
  const ServiceCall call;
  return call.backend.Activate(handle) ? 0 : kFailed;
}
