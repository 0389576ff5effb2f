// The package's own output that never reaches the terminal as text: the
// desktop connection, the sound device, the bell. The kernel counts every
// byte a process writes (/proc/self/io); what the package wrote this way is
// counted here, so that the terminal host can tell it from output that may
// have moved the terminal's cursor.
#pragma once

#include <cstdint>

namespace host {

// Counts what the calling thread writes for the life of the object.
class OwnWrites {
 public:
  OwnWrites();
  ~OwnWrites();
  OwnWrites(const OwnWrites&) = delete;
  OwnWrites& operator=(const OwnWrites&) = delete;

 private:
  uint64_t start_ = 0;
  bool known_ = false;
};

// Every byte counted so far, by every thread.
uint64_t OwnWritesSoFar();

// The write count ("wchar") of a /proc io file open on `fd`.
bool ReadWriteCount(int fd, uint64_t& count);

}  // namespace host
