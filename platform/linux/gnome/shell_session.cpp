#include "platform/linux/gnome/shell_session.h"

#include <algorithm>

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

// The shell keeps no skip-pager state for its switcher: every window is
// jumpable. The session is read when an entry is.
void Rebuild(ShellSession& s, std::vector<ShellWindow> windows) {
  s.windows = std::move(windows);
  s.entries.Clear();
  for (ShellWindow& window : s.windows) {
    window.handle += offset;
    highest = std::max(highest, window.handle);
    WindowFacts facts{window.handle, window.pid, 0, window.title, window.skipTaskbar, false};
    s.entries.Add({window.handle, ControlOf(facts)});
  }
}

void Fail() {
  listed = false;
  session.changes = 0;  // the whole list, next time
  retryAfter = Clock::now() + kRetryPause;
}

}  // namespace

bool Refresh(ShellSession& s, Clock::time_point deadline) {
  s.bus->Watch();
  if (!s.bus->Drain()) {
    Fail();
    return false;
  }
  // Taken before asking: a change told while the answer is under way
  // makes the next call ask again.
  if (!s.bus->TakeChanged() && listed) return true;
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


uint32_t ExtensionHandle(HSWITCH handle) { return handle > offset ? handle - offset : 0; }

}  // namespace host
