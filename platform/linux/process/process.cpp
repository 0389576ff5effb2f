// DosWrite, DosExit and DosGetInfoBlocks: the POSIX calls underneath.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include "platform/control.h"
#include "platform/linux/process/write_all.h"

namespace host {
namespace {

constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kWriteFault = 29;
constexpr uint32_t kBrokenPipe = 109;

uint32_t WriteError(int error) {
  if (error == EBADF) return kInvalidHandle;
  if (error == EPIPE) return kBrokenPipe;
  return kWriteFault;
}

}  // namespace
}  // namespace host

uint32_t DosWrite(uint32_t handle, const void* buffer, uint32_t length, uint32_t* written) {
  size_t done = 0;
  const int error = host::WriteAll(static_cast<int>(handle), buffer, length, done);
  if (written != nullptr) *written = static_cast<uint32_t>(done);
  return error == 0 ? NO_ERROR : host::WriteError(error);
}

void DosExit(uint32_t action, uint32_t result) {
  if (action == EXIT_THREAD) pthread_exit(nullptr);
  // The library's shutdown steps have run by now; stdio buffers and atexit
  // handlers belong to the interpreter, which gets no further say.
  _exit(static_cast<int>(result));
}

uint32_t DosGetInfoBlocks(TIB** tib, PIB** pib) {
  // Filled at each call: a forked child must see its own ids.
  static thread_local TIB thread;
  static PIB process;
  if (tib != nullptr) {
    thread.tib_ordinal = static_cast<uint32_t>(gettid());
    *tib = &thread;
  }
  if (pib != nullptr) {
    process.pib_ulpid = static_cast<uint32_t>(getpid());
    process.pib_ulppid = static_cast<uint32_t>(getppid());
    *pib = &process;
  }
  return NO_ERROR;
}
