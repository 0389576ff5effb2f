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

namespace {

// The file offset of descriptor `name`, from /proc/self/fdinfo (open as
// `infoFd`), or -1.
off_t PositionOf(int infoFd, const char* name) {
  const int fd = openat(infoFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[128];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  // "pos:\t<offset>\n" comes first.
  if (std::strncmp(text, "pos:", 4) != 0) return -1;
  char* end = nullptr;
  const long long pos = std::strtoll(text + 4, &end, 10);
  return end == text + 4 || pos < 0 ? -1 : static_cast<off_t>(pos);
}

}  // namespace

bool ForeignOutput::WentToFiles(uint64_t extra, bool& reachable) {
  reachable = false;
  // The descriptors are other threads' to open and close meanwhile: each
  // is looked at through its name in /proc, never used itself, so that a
  // number closed and taken again in between is only a file seen anew.
  const int dirFd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int infoFd = open("/proc/self/fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = dirFd < 0 || infoFd < 0 ? nullptr : fdopendir(dirFd);
  if (dir == nullptr) {
    if (dirFd >= 0) close(dirFd);
    if (infoFd >= 0) close(infoFd);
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
    if (end == entry->d_name || *end != '\0' || fd == dirFd || fd == infoFd || fd == ownFd_ ||
        fd == ioFd_)
      continue;
    struct stat st {};
    if (fstatat(dirFd, entry->d_name, &st, 0) != 0) continue;
    // A terminal whose device is not known: any character device may be it.
    if (S_ISCHR(st.st_mode) &&
        (terminal_ == 0 || st.st_rdev == terminal_ || st.st_rdev == controlling)) {
      reachable = true;
    } else if (S_ISREG(st.st_mode)) {
      const off_t pos = PositionOf(infoFd, entry->d_name);
      if (pos < 0) continue;
      now.push_back(FilePosition{static_cast<int>(fd), st.st_dev, st.st_ino, pos});
      off_t before = 0;  // a file opened since: all it holds up to here
      for (const FilePosition& old : files_)
        if (old.fd == fd && old.dev == st.st_dev && old.ino == st.st_ino) before = old.pos;
      if (pos < before) accounted = false;  // moved back: the count says nothing
      else grown += static_cast<uint64_t>(pos - before);
    }
  }
  closedir(dir);
  close(infoFd);
  files_.swap(now);
  return accounted && grown == extra;
}

bool ForeignOutput::Since() {
  uint64_t count = 0;
  if (!ReadWriteCount(count)) return true;
  const bool first = !known_;
  // The package's own writes elsewhere (the desktop, the sound) are not it.
  const uint64_t own = OwnWritesSoFar();
  const uint64_t extra = count - expected_ - (own - ownSeen_);
  expected_ = count;
  ownSeen_ = own;
  known_ = true;
  if (first) {
    // From now on the package's own writes elsewhere are told apart.
    WatchOwnWrites();
    bool reachable = false;
    WentToFiles(0, reachable);  // the files' positions to measure from
    return true;
  }
  if (extra == 0) return false;
  bool reachable = false;
  return !WentToFiles(extra, reachable) && reachable;
}

}  // namespace host
