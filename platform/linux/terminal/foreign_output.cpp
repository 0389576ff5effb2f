/*
 * Compares the process's write count with what the host accounts for and then looks for the rest
 * among the open files. Since works out the unexplained bytes and takes them as the new baseline;
 * only when some remain does it have WentToFiles walk the descriptors. WentToFiles measures growth
 * against the positions saved by its previous run, so the first look runs it just to fill them.
 */
#include "platform/linux/terminal/foreign_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/linux/process/own_writes.h"

namespace host {

ForeignOutput::ForeignOutput(dev_t terminal, int ownFd) : terminal_(terminal), ownFd_(ownFd) {
  ioFd_ = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
}

ForeignOutput::~ForeignOutput() {
  if (ioFd_ >= 0) close(ioFd_);
}

bool ForeignOutput::ReadWriteCount(uint64_t& count) const {
  return ioFd_ >= 0 && host::ReadWriteCount(ioFd_, count);
}

bool ForeignOutput::WentToFiles(uint64_t extra, bool& reachable) {
  reachable = false;
  const int dirFd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = dirFd < 0 ? nullptr : fdopendir(dirFd);
  if (dir == nullptr) {
    if (dirFd >= 0) close(dirFd);
    // Without a list of descriptors nothing can be ruled out, so this pair of answers makes Since
    // say yes.
    reachable = true;
    return false;
  }
  const dev_t controlling = makedev(5, 0);  // /dev/tty
  std::vector<FilePosition> now;
  uint64_t grown = 0;
  bool accounted = true;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirFd || fd == ownFd_ || fd == ioFd_)
      continue;
    struct stat st {};
    if (fstat(static_cast<int>(fd), &st) != 0) continue;
    // A terminal whose device is not known: any character device may be it.
    if (S_ISCHR(st.st_mode) &&
        (terminal_ == 0 || st.st_rdev == terminal_ || st.st_rdev == controlling)) {
      reachable = true;
    } else if (S_ISREG(st.st_mode)) {
      const off_t pos = lseek(static_cast<int>(fd), 0, SEEK_CUR);
      if (pos < 0) continue;
      now.push_back(FilePosition{static_cast<int>(fd), st.st_dev, st.st_ino, pos});
      off_t before = 0;  // a file opened since: all it holds up to here
      // The descriptor number alone is not enough: it can be closed and reused for another file,
      // whose old position would mean nothing.
      for (const FilePosition& old : files_)
        if (old.fd == fd && old.dev == st.st_dev && old.ino == st.st_ino) before = old.pos;
      if (pos < before) accounted = false;  // moved back: the count says nothing
      else grown += static_cast<uint64_t>(pos - before);
    }
  }
  closedir(dir);
  files_.swap(now);
  return accounted && grown == extra;
}

bool ForeignOutput::Since() {
  uint64_t count = 0;
  if (!ReadWriteCount(count)) return true;
  const bool first = !known_;
  // The package's own writes elsewhere (the desktop, the sound) are not it.
  const uint64_t own = OwnWritesSoFar();
  // With 1000 expected, a count of 1150 and 50 new own writes, 100 bytes are unexplained; files
  // that grew by exactly 100 account for them.
  const uint64_t extra = count - expected_ - (own - ownSeen_);
  expected_ = count;
  ownSeen_ = own;
  known_ = true;
  if (first) {
    bool reachable = false;
    WentToFiles(0, reachable);  // the files' positions to measure from
    return true;
  }
  if (extra == 0) return false;
  bool reachable = false;
  return !WentToFiles(extra, reachable) && reachable;
}

}  // namespace host
