#include "platform/linux/desktop/terminal_title.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/process/write_all.h"

namespace host {

namespace {

bool WriteToTerminal(const std::string& bytes) {
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t written = 0;
  const bool whole = WriteAll(fd, bytes.data(), bytes.size(), written) == 0;
  close(fd);
  return whole;
}

// The terminal's sequence that sets its window's title.
std::string TitleSequence(std::string_view utf8) {
  std::string sequence = "\033]2;";
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) sequence += c;  // no control ends it early
  return sequence + "\033\\";
}

// Terminals that keep a stack of titles save the title and give it back.
constexpr char kPushTitle[] = "\033[22;2t";
constexpr char kPopTitle[] = "\033[23;2t";

}  // namespace

bool WriteTerminalTitle(std::string_view utf8) { return WriteToTerminal(TitleSequence(utf8)); }

std::string MarkerTitle() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return "TLFUNC-" + std::to_string(getpid()) + "-" + std::to_string(now.tv_sec) + "." +
         std::to_string(now.tv_nsec);
}

bool PushTerminalTitle(std::string_view marker) { return WriteToTerminal(kPushTitle + TitleSequence(marker)); }

void PopTerminalTitle(std::string_view old) {
  WriteToTerminal(kPopTitle + (old.empty() ? std::string() : TitleSequence(old)));
}

}  // namespace host
