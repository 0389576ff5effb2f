// The library's resize handler, loaded into a host and unloaded again: the
// handler the host had before comes back, and one the host installed after
// the load stays.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/terminal/pty_session.h"

namespace host {
namespace {

void HostsFirst(int) {}
void HostsLater(int) {}

// Which handler is in place once the library has gone.
std::string AfterUnload(bool installLater) {
  struct sigaction first {};
  first.sa_handler = HostsFirst;
  sigaction(SIGWINCH, &first, nullptr);
  void* library = dlopen(TLFUNC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::string("no library: ") + dlerror();
  struct sigaction now {};
  sigaction(SIGWINCH, nullptr, &now);
  if (now.sa_handler == HostsFirst) return "the library took no handler";
  if (installLater) {
    struct sigaction later {};
    later.sa_handler = HostsLater;
    sigaction(SIGWINCH, &later, nullptr);
  }
  dlclose(library);
  if (dlopen(TLFUNC_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr) return "still loaded";
  sigaction(SIGWINCH, nullptr, &now);
  return now.sa_handler == HostsFirst   ? "first"
         : now.sa_handler == HostsLater ? "later"
                                        : "another";
}

TEST(ResizeHandler, UnloadPutsBackOnlyWhatIsStillTheLibrarys) {
  for (bool later : {false, true}) {
    SCOPED_TRACE(later ? "the host installed one after the load" : "the host's own before");
    PtySession session(SessionSetup{}, FarEnd{}, [later](int) { return AfterUnload(later); });
    EXPECT_EQ(session.Report(0), later ? "later" : "first");
  }
}

}  // namespace
}  // namespace host
