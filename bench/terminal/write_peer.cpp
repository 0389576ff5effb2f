// The C peer of a row written through the package: N rows of the same 80
// characters to standard output, one write each, as a program that keeps
// no screen would send them; with a second argument, that many
// microseconds of work (a spin) before each write, as a writer that does
// something between its writes.
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

double NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  const double workUs = argc > 2 ? std::strtod(argv[2], nullptr) : 0;
  char row[80];
  for (int i = 0; i < 80; ++i) row[i] = static_cast<char>(33 + i % 90);
  for (long n = 0; n < rows; ++n) {
    for (const double start = NowUs(); NowUs() - start < workUs;) {
    }
    if (write(STDOUT_FILENO, row, sizeof row) != static_cast<ssize_t>(sizeof row)) return 1;
  }
  return 0;
}
