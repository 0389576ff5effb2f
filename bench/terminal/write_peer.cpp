// The C peer of a row written through the package: N rows of the same 80
// characters to standard output, one write each, as a program that keeps
// no screen would send them.
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  char row[80];
  for (int i = 0; i < 80; ++i) row[i] = static_cast<char>(33 + i % 90);
  for (long n = 0; n < rows; ++n)
    if (write(STDOUT_FILENO, row, sizeof row) != static_cast<ssize_t>(sizeof row)) return 1;
  return 0;
}
