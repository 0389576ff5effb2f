#include "platform/linux/process/own_writes.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

std::atomic<bool> watching{false};
std::atomic<uint64_t> counted{0};

// A thread's io file is closed when the thread ends, by a key's destructor;
// the key goes when the library is unloaded, so that no thread ending later
// calls into it. (A thread_local with a destructor would keep the library
// loaded instead.)
pthread_key_t closer;
std::atomic<bool> closing{false};

void CloseAtThreadEnd(void* fd) { close(static_cast<int>(reinterpret_cast<intptr_t>(fd)) - 1); }

__attribute__((destructor)) void StopClosing() {
  if (closing.exchange(false)) pthread_key_delete(closer);
}

// The calling thread's own io file, opened at its first count and kept for
// the thread's life; a child forked from it starts afresh, as the file
// names the thread that opened it.
struct ThreadCount {
  int fd;
  bool counting;  // since `start`
  uint64_t start;

  bool Read(uint64_t& count) {
    if (fd < 0) {
      fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
      if (fd >= 0 && closing.load()) pthread_setspecific(closer, reinterpret_cast<void*>(intptr_t{fd} + 1));
    }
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

constinit thread_local ThreadCount thisThread{-1, false, 0};

void ForgetInChild() {
  if (thisThread.fd >= 0) close(thisThread.fd);
  thisThread.fd = -1;
  thisThread.counting = false;
  if (closing.load()) pthread_setspecific(closer, nullptr);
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
    closing = pthread_key_create(&closer, CloseAtThreadEnd) == 0;
    return true;
  }();
  (void)once;
  watching.store(true, std::memory_order_release);
}

void OwnWritesCallEnded() {
  if (watching.load(std::memory_order_acquire)) thisThread.End();
}

uint64_t OwnWritesSoFar() { return counted.load(std::memory_order_relaxed); }

}  // namespace host
