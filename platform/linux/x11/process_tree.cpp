/*
 * Takes the parent's pid from the kernel's one-line stat text, turning each failure into 0.
 */
#include "platform/linux/x11/process_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace host {

pid_t ParentProcess(pid_t pid) {
  if (pid <= 1) return 0;
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char stat[512];
  ssize_t size = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (size <= 0) return 0;
  stat[size] = 0;
  // "pid (name) state ppid ...": the name may hold blanks and parentheses.
  const char* end = std::strrchr(stat, ')');
  char state = 0;
  int parent = 0;
  // For "7 (a) b) S 3" the scan starts after the last parenthesis, reads S, then returns 3.
  if (!end || std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

}  // namespace host
