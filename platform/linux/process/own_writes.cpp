/*
 * Measures the bytes a thread writes during a scope: the constructor reads the kernel's count for
 * the calling thread, and the destructor reads it again and adds the difference to one
 * process-wide total. An object must therefore be destroyed on the thread that made it. Nested
 * objects on one thread would count the inner bytes twice.
 */
#include "platform/linux/process/own_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host {

namespace {

std::atomic<uint64_t> counted{0};

bool ThreadWriteCount(uint64_t& count) {
  const int fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ReadWriteCount(fd, count);
  close(fd);
  return read;
}

}  // namespace

bool ReadWriteCount(int fd, uint64_t& count) {
  char text[256];
  // Reading at offset 0 leaves the file position alone, so a caller can keep one descriptor open
  // and read it again.
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return false;
  // The terminator is what stops the space and digit loops below, which check no bound themselves.
  text[n] = '\0';
  // "rchar: N\nwchar: N\n...": wchar is the second line.
  const char* line = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(n)));
  if (line == nullptr || line + 7 > text + n || std::memcmp(line + 1, "wchar:", 6) != 0) return false;
  const char* digit = line + 7;
  while (*digit == ' ') ++digit;
  if (*digit < '0' || *digit > '9') return false;
  uint64_t value = 0;
  for (; *digit >= '0' && *digit <= '9'; ++digit) value = value * 10 + (*digit - '0');
  count = value;
  return true;
}

OwnWrites::OwnWrites() { known_ = ThreadWriteCount(start_); }

OwnWrites::~OwnWrites() {
  uint64_t end = 0;
  // With either reading missing, or a count that went backwards, nothing is added; the unsigned
  // difference would otherwise wrap to a huge total.
  if (known_ && ThreadWriteCount(end) && end >= start_)
    counted.fetch_add(end - start_, std::memory_order_relaxed);
}

uint64_t OwnWritesSoFar() { return counted.load(std::memory_order_relaxed); }

}  // namespace host
