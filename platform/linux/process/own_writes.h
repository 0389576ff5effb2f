// The package's own output that never reaches the terminal as text: the
// desktop connection, the sound device, the bell. The kernel counts every
// byte a process writes (/proc/self/io); what the package wrote this way is
// counted here, so that the terminal host can tell it from output that may
// have moved the terminal's cursor.
//
// Nothing is counted until the console watches for such output, and a
// call of the package is counted once, from the first of its writes that
// are its own to the call's end, however many services it uses.
#pragma once

#include <cstdint>

namespace host {

// Counts what the calling thread writes from here on: to the end of the
// package's call (OwnWritesCallEnded), or, on a thread of the package's
// own that makes no calls, to the end of the object's life.
class OwnWrites {
 public:
  enum class Until { CallEnd, ScopeEnd };
  explicit OwnWrites(Until until = Until::CallEnd);
  ~OwnWrites();
  OwnWrites(const OwnWrites&) = delete;
  OwnWrites& operator=(const OwnWrites&) = delete;

 private:
  bool endsHere_ = false;
};

// The console looks for foreign output from now on: the package's own
// writes are counted.
void WatchOwnWrites();

// The end of a call of the package on this thread: what it wrote as its
// own since its first OwnWrites is counted.
void OwnWritesCallEnded();

// Every byte counted so far, by every thread.
uint64_t OwnWritesSoFar();

// The write count ("wchar") of a /proc io file open on `fd`.
bool ReadWriteCount(int fd, uint64_t& count);

}  // namespace host
