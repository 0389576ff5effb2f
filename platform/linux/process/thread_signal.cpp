#include "platform/linux/process/thread_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace host {

bool PendingForThisThread(int signal, bool otherwise) {
  // "SigPnd:" is the thread's own set, "ShdPnd:" the process's, each a
  // mask in hexadecimal with bit N - 1 for signal N.
  int fd = open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return otherwise;
  char text[8192];
  ssize_t size = read(fd, text, sizeof text - 1);
  close(fd);
  if (size <= 0) return otherwise;
  text[size] = '\0';
  const char* field = std::strstr(text, "\nSigPnd:");
  if (!field) return otherwise;
  const uint64_t mask = std::strtoull(field + std::strlen("\nSigPnd:"), nullptr, 16);
  return signal >= 1 && signal <= 64 && (mask >> (signal - 1)) & 1;
}

}  // namespace host
