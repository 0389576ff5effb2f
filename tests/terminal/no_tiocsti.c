/* Preloaded into a program: the kernel refuses to put keys back into a
 * terminal's input (TIOCSTI), as kernels built or set without it do for
 * unprivileged processes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (request == TIOCSTI) {
    errno = EIO;
    return -1;
  }
  static int (*real)(int, unsigned long, ...);
  if (real == 0) real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  return real(fd, request, arg);
}
