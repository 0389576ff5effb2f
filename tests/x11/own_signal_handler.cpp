// Preloaded into a REXX run: the program's own handler for a real-time
// signal (SIGRTMAX - 2), installed at load. At exit it writes how often the
// handler ran, and whether it is still the one installed, to the file
// OWN_SIGNAL_REPORT names: "<count> ours" or "<count> replaced".
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> received{0};

void Count(int) { received.fetch_add(1); }

__attribute__((constructor)) void Install() {
  struct sigaction action {};
  action.sa_handler = Count;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGRTMAX - 2, &action, nullptr);
}

__attribute__((destructor)) void Report() {
  const char* path = std::getenv("OWN_SIGNAL_REPORT");
  if (!path) return;
  struct sigaction now {};
  sigaction(SIGRTMAX - 2, nullptr, &now);
  if (FILE* out = std::fopen(path, "w")) {
    std::fprintf(out, "%d %s\n", received.load(), now.sa_handler == Count ? "ours" : "replaced");
    std::fclose(out);
  }
}

}  // namespace
