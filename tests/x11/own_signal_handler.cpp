// Preloaded into a REXX run: the program's own handlers for a real-time
// signal (SIGRTMAX - 2) and for SIGPIPE, installed at load. At exit it
// writes how often each ran, and whether each is still the one installed,
// to the file OWN_SIGNAL_REPORT names: "<real-time count> ours <SIGPIPE
// count> ours", "replaced" for one that is no longer ours.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> realTime{0}, pipes{0};

void Count(int signal) { (signal == SIGPIPE ? pipes : realTime).fetch_add(1); }

int RealTime() { return SIGRTMAX - 2; }

__attribute__((constructor)) void Install() {
  struct sigaction action {};
  action.sa_handler = Count;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(RealTime(), &action, nullptr);
  sigaction(SIGPIPE, &action, nullptr);
}

bool Ours(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler == Count;
}

__attribute__((destructor)) void Report() {
  const char* path = std::getenv("OWN_SIGNAL_REPORT");
  if (!path) return;
  if (FILE* out = std::fopen(path, "w")) {
    std::fprintf(out, "%d %s %d %s\n", realTime.load(), Ours(RealTime()) ? "ours" : "replaced", pipes.load(),
                 Ours(SIGPIPE) ? "ours" : "replaced");
    std::fclose(out);
  }
}

}  // namespace
