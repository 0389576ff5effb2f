/*
 * Repeats write from offset `written`, which counts only accepted bytes and so stays right on an
 * error return; a zero length succeeds without writing.
 */
#include "platform/linux/process/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace host {

int WriteAll(int fd, const void* data, size_t length, size_t& written) {
  const char* at = static_cast<const char*>(data);
  written = 0;
  while (written < length) {
    const ssize_t n = write(fd, at + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    written += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace host
