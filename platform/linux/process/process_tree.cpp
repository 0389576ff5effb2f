/*
 * Answers questions about a process from its /proc files and getsid. Parent and age both read the
 * stat file from behind the name, and the ancestor chain repeats the parent step. A file that
 * cannot be opened reads as empty text, which ends as 0, -1 or an empty string.
 */
#include "platform/linux/process/process_tree.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace host {

namespace {

std::string ReadProcFile(pid_t pid, const char* file) {
  std::string path = "/proc/" + std::to_string(pid) + "/" + file;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  ssize_t size;
  while ((size = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(size));
  close(fd);
  return text;
}

// The fields of /proc/PID/stat after the name: "pid (name) state ppid ...";
// the name may hold blanks and parentheses.
const char* FieldsAfterName(const std::string& stat) {
  // The last parenthesis ends the name: "7 (a) b) S 1" gives " S 1".
  std::size_t end = stat.rfind(')');
  return end == std::string::npos ? nullptr : stat.c_str() + end + 1;
}

}  // namespace

pid_t ParentProcess(pid_t pid) {
  if (pid <= 1) return 0;
  std::string stat = ReadProcFile(pid, "stat");
  const char* fields = FieldsAfterName(stat);
  char state = 0;
  int parent = 0;
  if (!fields || std::sscanf(fields, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

std::vector<pid_t> ProcessAndAncestors(pid_t pid) {
  std::vector<pid_t> chain;
  // Parent 0 ends the walk; the cap ends it too should pids reused between reads form a loop.
  for (pid_t process = pid; process > 0 && chain.size() < 4096; process = ParentProcess(process))
    chain.push_back(process);
  return chain;
}

uint32_t SessionOf(uint32_t pid) {
  pid_t session = pid ? getsid(static_cast<pid_t>(pid)) : 0;
  return session > 0 ? static_cast<uint32_t>(session) : 0;
}

double ProcessAge(pid_t pid) {
  const char* fields = nullptr;
  std::string stat = ReadProcFile(pid, "stat");
  if (!(fields = FieldsAfterName(stat))) return -1;
  // The start time is field 22, the 20th after the name, in clock ticks
  // since boot.
  unsigned long long start = 0;
  const char* at = fields;
  // Starts on the blank before field 3 and moves one blank a turn, so 19 turns end before field
  // 22.
  for (int field = 3; field < 22 && at; ++field) at = std::strchr(at + 1, ' ');
  if (!at || std::sscanf(at, " %llu", &start) != 1) return -1;
  timespec now{};
  // This clock counts suspended time, as the start time does. At 100 ticks a second, start 5000
  // seen 80 s after boot is an age of 30.
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - static_cast<double>(start) / sysconf(_SC_CLK_TCK);
}

std::string EnvironmentOf(pid_t pid, const std::string& name) {
  std::string environ = ReadProcFile(pid, "environ");
  std::string prefix = name + "=";
  for (std::size_t at = 0; at < environ.size();) {
    std::size_t end = environ.find('\0', at);
    if (end == std::string::npos) end = environ.size();
    // Compared only where an entry begins and with the "=" included, so HOME matches neither
    // HOMEDIR=x nor MYHOME=x.
    if (environ.compare(at, prefix.size(), prefix) == 0) return environ.substr(at + prefix.size(), end - at - prefix.size());
    at = end + 1;
  }
  return {};
}

}  // namespace host
