#include "platform/linux/process/own_writes.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host {

namespace {

std::atomic<bool> watching{false};
std::atomic<uint64_t> counted{0};

// The calling thread's own io file, opened at its first count and kept for
// the thread's life; a child forked from it starts afresh, as the file
// names the thread that opened it.
struct ThreadCount {
  int fd = -1;
  bool counting = false;  // since `start`
  uint64_t start = 0;
  ~ThreadCount() {
    if (fd >= 0) close(fd);
  }
  bool Read(uint64_t& count) {
    if (fd < 0) fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    return fd >= 0 && ReadWriteCount(fd, count);
  }
  void Begin() {
    if (!counting) counting = Read(start);
  }
  void End() {
    if (!counting) return;
    counting = false;
    uint64_t end = 0;
    if (Read(end) && end >= start) counted.fetch_add(end - start, std::memory_order_relaxed);
  }
};

thread_local ThreadCount thisThread;

void ForgetInChild() {
  if (thisThread.fd >= 0) close(thisThread.fd);
  thisThread.fd = -1;
  thisThread.counting = false;
}

}  // namespace

bool ReadWriteCount(int fd, uint64_t& count) {
  char text[256];
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return false;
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

OwnWrites::OwnWrites(Until until) {
  if (!watching.load(std::memory_order_acquire)) return;
  endsHere_ = until == Until::ScopeEnd && !thisThread.counting;
  thisThread.Begin();
}

OwnWrites::~OwnWrites() {
  if (endsHere_) thisThread.End();
}

void WatchOwnWrites() {
  static const bool once = [] {
    pthread_atfork(nullptr, nullptr, ForgetInChild);
    return true;
  }();
  (void)once;
  watching.store(true, std::memory_order_release);
}

void OwnWritesCallEnded() { thisThread.End(); }

uint64_t OwnWritesSoFar() { return counted.load(std::memory_order_relaxed); }

}  // namespace host
