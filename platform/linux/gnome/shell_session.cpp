#include "platform/linux/gnome/shell_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/codepage/cp866.h"

namespace host {

namespace {

// After a failure the shell is left alone this long.
constexpr auto kRetryPause = std::chrono::seconds(2);

ShellSession session;
bool listed = false;  // `session` holds a list of the shell's
Clock::time_point retryAfter{};
// The shell that answered last, and what moves its handles past those of
// the shells before it.
std::string owner;
uint32_t offset = 0;
HSWITCH highest = 0;

void Rebuild(ShellSession& s, std::vector<ShellWindow> windows) {
  s.windows = std::move(windows);
  s.entries.clear();
  s.entryOf.clear();
  for (ShellWindow& window : s.windows) {
    window.handle += offset;
    highest = std::max(highest, window.handle);
    s.entryOf.emplace(window.handle, s.entries.size());
    s.entries.push_back({window.handle, ControlOf(window)});
  }
}

void Fail() {
  listed = false;
  session.changes = 0;  // the whole list, next time
  retryAfter = Clock::now() + kRetryPause;
}

}  // namespace

SWCNTRL ControlOf(const ShellWindow& window) {
  SWCNTRL control{};
  control.hwnd = window.handle;
  control.idProcess = window.pid;
  control.idSession = window.pid ? static_cast<uint32_t>(std::max<pid_t>(getsid(static_cast<pid_t>(window.pid)), 0)) : 0;
  control.uchVisibility = window.skipTaskbar ? SWL_INVISIBLE : SWL_VISIBLE;
  control.fbJump = SWL_JUMPABLE;  // the shell keeps no other state for its switcher
  std::string cp866 = Utf8ToCp866(window.title);
  std::memcpy(control.szSwtitle, cp866.data(), std::min(cp866.size(), sizeof control.szSwtitle - 1));
  return control;
}

bool Refresh(ShellSession& s, Clock::time_point deadline, bool ask) {
  s.bus->Watch();
  if (!s.bus->Drain()) {
    Fail();
    return false;
  }
  // Taken before asking: a change told while the answer is under way
  // makes the next call ask again.
  if (!s.bus->TakeChanged() && listed && !ask) return true;
  std::optional<ShellListing> listing = s.bus->GetWindows(s.changes, deadline);
  if (listing && listing->sender != owner) {
    // Another shell: its handles start again from 1.
    if (!owner.empty()) offset = highest;
    owner = listing->sender;
    if (listing->unchanged) listing = s.bus->GetWindows(0, deadline);
  }
  if (!listing) {
    Fail();
    return false;
  }
  if (!listing->unchanged) Rebuild(s, std::move(listing->windows));
  s.changes = listing->changes;
  listed = true;
  return true;
}

ShellSession* CurrentShell(Clock::time_point deadline, bool refresh) {
  if (session.bus && session.bus->Broken()) {
    delete session.bus;
    session.bus = nullptr;
    session.changes = 0;
    listed = false;
  }
  if (!refresh && listed) return &session;
  if (Clock::now() < retryAfter) return nullptr;
  if (!session.bus) session.bus = ShellBus::Open();
  if (!session.bus) {
    Fail();
    return nullptr;
  }
  return Refresh(session, deadline) ? &session : nullptr;
}

const ShellSession* KeptShell() { return listed ? &session : nullptr; }

const SWENTRY* FindEntry(const ShellSession& s, HSWITCH handle) {
  auto at = s.entryOf.find(handle);
  return at == s.entryOf.end() ? nullptr : &s.entries[at->second];
}

uint32_t ExtensionHandle(HSWITCH handle) { return handle > offset ? handle - offset : 0; }

}  // namespace host
