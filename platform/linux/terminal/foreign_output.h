// Whether output that the host did not write reached the terminal: the
// interpreter's `say`, a command the program ran. A write to a file is not
// such output, so a program that logs as it draws costs no round trip.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class ForeignOutput {
 public:
  // `terminal` is the terminal's device number (0: not known), `ownFd` the
  // host's own descriptor on it.
  ForeignOutput(dev_t terminal, int ownFd);
  ~ForeignOutput();
  ForeignOutput(const ForeignOutput&) = delete;
  ForeignOutput& operator=(const ForeignOutput&) = delete;

  // The host wrote these bytes to the terminal itself.
  void Wrote(size_t bytes) { expected_ += bytes; }

  // The process's write count now (0 where it cannot be read): what a
  // command the host runs writes is the process's once it has ended, and is
  // the host's own (Wrote) where the count grew meanwhile.
  uint64_t WriteCount() const {
    uint64_t count = 0;
    return ReadWriteCount(count) ? count : 0;
  }

  // Whether foreign output may have reached the terminal since the last
  // look. One read of the process's write count (/proc/self/io, which
  // counts the children it waited for), less the package's own writes
  // elsewhere (OwnWrites), tells that nothing at all was written. When something was, it reached the terminal unless the growth
  // of the process's regular files accounts for every byte, or no
  // descriptor of the process is the terminal. Where the count cannot be
  // read, or at the first look, always yes.
  bool Since();

 private:
  struct FilePosition {
    int fd;
    dev_t dev;
    ino_t ino;
    off_t pos;
  };
  bool ReadWriteCount(uint64_t& count) const;
  // Answers whether `extra` bytes all went to regular files, and takes a
  // new picture of their positions. `reachable` tells whether a descriptor
  // other than the host's own is the terminal.
  bool WentToFiles(uint64_t extra, bool& reachable);

  dev_t terminal_;
  int ownFd_;
  int ioFd_ = -1;
  uint64_t expected_ = 0;
  uint64_t ownSeen_ = 0;  // the package's own writes elsewhere, as of the last look
  bool known_ = false;
  std::vector<FilePosition> files_;
};

}  // namespace host
