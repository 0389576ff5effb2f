#include "platform/linux/desktop/process_windows.h"

#include "platform/linux/process/process_tree.h"
#include "platform/linux/process/tmux_client.h"

namespace host {

namespace {

// How long after a terminal starts its window may take to be listed.
constexpr double kWindowGraceSeconds = 2.0;

// `pid`, its ancestors, and in a tmux pane its client's, nearest first.
std::vector<pid_t> ProcessChain(pid_t pid) {
  std::vector<pid_t> chain = ProcessAndAncestors(pid);
  if (chain.empty()) return chain;
  if (pid_t client = TmuxClientOf(pid)) {
    std::vector<pid_t> more = ProcessAndAncestors(client);
    chain.insert(chain.end(), more.begin(), more.end());
  }
  return chain;
}

// The age of the youngest of the processes after the first (the caller
// itself), up to the grace.
double YoungestAge(const std::vector<pid_t>& processes) {
  double youngest = kWindowGraceSeconds;
  for (std::size_t k = 1; k < processes.size(); ++k) {
    double age = ProcessAge(processes[k]);
    if (age >= 0 && age < youngest) youngest = age;
  }
  return youngest;
}

// The entries of the first of `processes` that owns windows.
std::vector<HSWITCH> WindowsOfFirstOwner(const std::vector<SWENTRY>& entries, const std::vector<pid_t>& processes) {
  std::vector<HSWITCH> found;
  for (pid_t process : processes) {
    for (const SWENTRY& entry : entries)
      if (entry.swctl.idProcess == static_cast<uint32_t>(process)) found.push_back(entry.hswitch);
    if (!found.empty()) break;
  }
  return found;
}

}  // namespace

ProcessWindows WindowsOfProcess(SwitchBackend& backend, pid_t pid, bool tellYouth) {
  ProcessWindows found;
  found.graceEnd = Clock::now();
  std::vector<pid_t> chain = ProcessChain(pid);
  if (chain.empty()) return found;
  auto listed = [&] {
    found.windows = WindowsOfFirstOwner(backend.Entries().All(), chain);
    return !found.windows.empty();
  };
  if (listed() && !tellYouth) return found;
  double youngest = YoungestAge(chain);
  found.young = youngest < kWindowGraceSeconds;
  found.graceEnd += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kWindowGraceSeconds - youngest));
  if (found.windows.empty() && found.young) backend.AwaitList(found.graceEnd, listed);
  return found;
}

}  // namespace host
