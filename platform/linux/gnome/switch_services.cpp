// The shell's switch list services over GNOME Shell's windows, as the
// package's extension lends them on the session bus. A switch handle is the
// extension's handle for a window, and so is its hwnd.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/gnome/shell_session.h"
#include "platform/linux/process/process_tree.h"
#include "platform/linux/process/tmux_client.h"
#include "platform/shell.h"

namespace {

constexpr uint32_t kFailed = 1;
// How long after a terminal starts its window may take to be listed.
constexpr auto kWindowGrace = std::chrono::milliseconds(2000);
// How long the shell may take to carry out a request, and how often the
// list is asked again meanwhile: the extension tells no events, only its
// change count.
constexpr auto kChangeWait = std::chrono::milliseconds(1000);
constexpr auto kPollPause = std::chrono::milliseconds(10);

// Calls may come from several interpreter threads at once.
std::mutex calls;

// One call: its deadline and the session brought up to date. The filling
// call that follows a counting call (`filling`) answers from the view the
// count came from, without a round trip of its own.
struct Call {
  explicit Call(bool filling = false) : session(Session(filling)) {}
  std::lock_guard<std::mutex> lock{calls};
  host::Clock::time_point deadline = host::Clock::now() + host::kCallBound;
  host::ShellSession* session;

 private:
  host::ShellSession* Session(bool filling) {
    const host::ShellSession* kept = host::KeptShell();
    return host::CurrentShell(deadline, !(filling && kept && kept->justCounted));
  }
};

// Asks the list again until `shown` holds, `until` passes or the shell
// stops answering.
void AwaitList(Call& call, host::Clock::time_point until, const std::function<bool()>& shown) {
  until = std::min(until, call.deadline);
  while (!shown() && host::Clock::now() < until) {
    std::this_thread::sleep_for(kPollPause);
    if (!host::Refresh(*call.session, call.deadline)) {
      call.session = nullptr;
      return;
    }
  }
}

// The entries of the first of `processes` that owns windows.
std::vector<HSWITCH> EntriesOfProcesses(const std::vector<SWENTRY>& entries, const std::vector<pid_t>& processes) {
  std::vector<HSWITCH> found;
  for (pid_t process : processes) {
    for (const SWENTRY& entry : entries)
      if (entry.swctl.idProcess == static_cast<uint32_t>(process)) found.push_back(entry.hswitch);
    if (!found.empty()) break;
  }
  return found;
}

bool Young(const std::vector<pid_t>& processes) {
  for (pid_t process : processes) {
    double age = host::ProcessAge(process);
    if (age >= 0 && age < std::chrono::duration<double>(kWindowGrace).count()) return true;
  }
  return false;
}

// The window of `pid` or of its nearest ancestor that has one (a program
// run in a terminal belongs to the terminal's entry; in a tmux pane, to
// that of the terminal its client runs in); for this process, remembered.
HSWITCH WindowOfProcess(Call& call, pid_t pid) {
  host::ShellSession* session = call.session;
  const bool own = pid == getpid();
  if (own && session->ownWindow && host::FindEntry(*session, session->ownWindow)) return session->ownWindow;
  std::vector<pid_t> chain = host::ProcessAndAncestors(pid);
  if (chain.empty()) return 0;
  if (pid_t client = host::TmuxClientOf(pid)) {
    std::vector<pid_t> more = host::ProcessAndAncestors(client);
    chain.insert(chain.end(), more.begin(), more.end());
  }
  std::vector<HSWITCH> found;
  auto listed = [&] {
    if (call.session) found = EntriesOfProcesses(call.session->entries, chain);
    return !found.empty();
  };
  // A terminal that has just started may not be listed yet.
  if (!listed() && Young(std::vector<pid_t>(chain.begin() + 1, chain.end())))
    AwaitList(call, host::Clock::now() + kWindowGrace, listed);
  HSWITCH handle = found.empty() ? 0 : found.front();
  if (own && call.session) call.session->ownWindow = handle;
  return handle;
}

}  // namespace

uint32_t WinQuerySwitchList(HAB, SWBLOCK* block, uint32_t length) {
  Call call(block != nullptr);
  host::ShellSession* session = call.session;
  if (!block) {
    if (!session) return 0;
    session->justCounted = true;
    return static_cast<uint32_t>(session->entries.size());
  }
  if (length < SWBLOCK_HEADER) return 0;
  auto* bytes = reinterpret_cast<unsigned char*>(block);
  uint32_t room = (length - SWBLOCK_HEADER) / sizeof(SWENTRY);
  uint32_t written = 0;
  if (session) {
    session->justCounted = false;
    written = static_cast<uint32_t>(std::min<std::size_t>(room, session->entries.size()));
    if (written) std::memcpy(bytes + SWBLOCK_HEADER, session->entries.data(), written * sizeof(SWENTRY));
  }
  std::memcpy(bytes, &written, sizeof written);
  return written;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid) {
  Call call;
  if (!call.session) return 0;
  if (hwnd != 0) return host::FindEntry(*call.session, hwnd) ? hwnd : 0;
  return WindowOfProcess(call, static_cast<pid_t>(pid));
}

uint32_t WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* control) {
  Call call;
  if (!control) return kFailed;
  *control = SWCNTRL{};
  const SWENTRY* entry = call.session ? host::FindEntry(*call.session, handle) : nullptr;
  if (!entry) return kFailed;
  *control = entry->swctl;
  return 0;
}

namespace {

std::string_view Title(const SWCNTRL& control) {
  return {control.szSwtitle, strnlen(control.szSwtitle, sizeof control.szSwtitle)};
}

}  // namespace

uint32_t WinChangeSwitchEntry(HSWITCH handle, const SWCNTRL* control) {
  Call call;
  const SWENTRY* entry = call.session ? host::FindEntry(*call.session, handle) : nullptr;
  if (!control || !entry) return kFailed;
  const SWCNTRL current = entry->swctl;
  uint32_t result = 0;
  // Only what differs is written, so handing back a queried record with one
  // field changed touches nothing else. The shell gives extensions no way
  // to set a window's title.
  if (Title(*control) != Title(current)) result = kFailed;
  if (control->uchVisibility != current.uchVisibility) {
    const bool hidden = control->uchVisibility & SWL_INVISIBLE;
    std::optional<bool> done = call.session->bus->SetSkipTaskbar(host::ExtensionHandle(handle), hidden, call.deadline);
    if (done.value_or(false)) {
      AwaitList(call, host::Clock::now() + kChangeWait, [&] {
        const SWENTRY* shown = call.session ? host::FindEntry(*call.session, handle) : nullptr;
        return !shown || ((shown->swctl.uchVisibility & SWL_INVISIBLE) != 0) == hidden;
      });
    } else {
      result = kFailed;
    }
  }
  return call.session ? result : kFailed;
}

uint32_t WinSwitchToProgram(HSWITCH handle) {
  Call call;
  if (!call.session || !host::FindEntry(*call.session, handle)) return kFailed;
  std::optional<bool> found = call.session->bus->Activate(host::ExtensionHandle(handle), call.deadline);
  return found.value_or(false) ? 0 : kFailed;
}
