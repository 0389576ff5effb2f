// A desktop call's hold on SIGPIPE, without a display: the SIGPIPE that a
// write of the call raises is taken back, one that the program or another
// process sends meanwhile reaches the program's handler once the call ends.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "platform/linux/x11/desktop_call.h"

namespace {

std::atomic<int> handled{0};

void Count(int) { handled.fetch_add(1); }

// A write to a socket whose peer has closed: the kernel's SIGPIPE, sent to
// this thread, as libxcb's writes raise it.
void WriteToBrokenSocket() {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[1]);
  EXPECT_EQ(write(pair[0], "x", 1), -1);
  close(pair[0]);
}

void SentByAnotherProcess() {
  pid_t child = fork();
  if (child == 0) {
    kill(getppid(), SIGPIPE);
    _exit(0);
  }
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
}

struct PipeCase {
  const char* name;
  bool pendingBefore;  // the program blocked SIGPIPE and has one pending for this thread
  bool ownWrite;
  bool sentToProcess;  // by another process, or by the program itself
  bool bySelf;
  int reachesProgram;
};

class CallsPipe : public testing::TestWithParam<PipeCase> {};

TEST_P(CallsPipe, OnlyTheCallsOwnIsTaken) {
  const PipeCase& c = GetParam();
  struct sigaction action {}, old {};
  action.sa_handler = Count;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, &old);
  handled = 0;
  sigset_t pipe, mask;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  if (c.pendingBefore) {
    pthread_sigmask(SIG_BLOCK, &pipe, &mask);
    pthread_kill(pthread_self(), SIGPIPE);
  }
  {
    const host::DesktopCall call;
    if (c.ownWrite) WriteToBrokenSocket();
    if (c.sentToProcess) {
      if (c.bySelf) kill(getpid(), SIGPIPE);
      else SentByAnotherProcess();
    }
    EXPECT_EQ(handled, 0) << "while the call runs";
  }
  if (c.pendingBefore) pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  EXPECT_EQ(handled, c.reachesProgram);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  sigaction(SIGPIPE, &old, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Senders, CallsPipe,
    testing::Values(PipeCase{"TheCallsOwnWrite", false, true, false, false, 0},
                    PipeCase{"AnotherProcess", false, false, true, false, 1},
                    PipeCase{"TheProgramItself", false, false, true, true, 1},
                    PipeCase{"AnotherProcessWhileTheCallWrites", false, true, true, false, 1},
                    PipeCase{"PendingBeforeTheCall", true, true, false, false, 1}),
    [](const testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

}  // namespace
