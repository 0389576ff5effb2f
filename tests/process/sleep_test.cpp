#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/control.h"
#include "tests/support/elapsed.h"

namespace {

std::atomic<int> alarms{0};
void CountAlarm(int) { ++alarms; }

// Interrupts every system call in progress every 40 ms: no SA_RESTART.
class AlarmStorm : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = CountAlarm;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &action, &saved_), 0);
    itimerval every{{0, 40000}, {0, 40000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  }
  void TearDown() override {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved_, nullptr);
  }
  struct sigaction saved_ {};
};

TEST_F(AlarmStorm, SleepsTheWholeTimeThroughSignals) {
  alarms = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosSleep(300), NO_ERROR);
  EXPECT_GE(MillisecondsSince(start), 300.0);
  EXPECT_GE(alarms.load(), 3) << "the signals never arrived during the sleep";
}

// The longest pause (-1 from REXX) must not wrap into a deadline in the past.
TEST(DosSleep, LongestPauseIsStillSleepingLater) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DosSleep(4294967295u);
    _exit(0);
  }
  usleep(300000);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "DosSleep(4294967295) returned early";
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

// A child that pauses for the longest time, with a handler for `signal` (or
// SIG_IGN); after the pause it exits with the number of times the handler ran.
std::atomic<int> handled{0};
void CountSignal(int) { ++handled; }

pid_t PausingChild(int signal, void (*handler)(int), bool blocked = false) {
  pid_t child = fork();
  if (child == 0) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    if (blocked) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, signal);
      pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
    DosSleep(4294967295u);
    _exit(handled.load());
  }
  usleep(200000);  // well into the pause
  return child;
}

// The child's status once it has ended or stopped, within `seconds`; -1 if
// it is still running then.
int StatusWithin(pid_t child, double seconds, int options = 0) {
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (MillisecondsSince(start) < seconds * 1000) {
    if (waitpid(child, &status, WNOHANG | options) == child) return status;
    usleep(10000);
  }
  return -1;
}

void EndChild(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

class HaltingSignal : public ::testing::TestWithParam<int> {};

// Ctrl-C, a stop and a hang-up end the pause at once, after the program's
// own handler has run: the interpreter halts the program at the next clause.
TEST_P(HaltingSignal, EndsThePauseAfterTheProgramsHandlerRan) {
  pid_t child = PausingChild(GetParam(), CountSignal);
  ASSERT_GT(child, 0);
  kill(child, GetParam());
  int status = StatusWithin(child, 5);
  if (status == -1) EndChild(child);
  ASSERT_NE(status, -1) << "the pause went on after " << strsignal(GetParam());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the handler ran that often";
}

// A program that ignores the signal (nohup) has it ignored in a pause too.
TEST_P(HaltingSignal, IgnoredChangesNothing) {
  pid_t child = PausingChild(GetParam(), SIG_IGN);
  ASSERT_GT(child, 0);
  kill(child, GetParam());
  EXPECT_EQ(StatusWithin(child, 0.3), -1) << "an ignored " << strsignal(GetParam()) << " ended the pause";
  EndChild(child);
}

// A thread that blocks the signal keeps it pending, in a pause too.
TEST_P(HaltingSignal, BlockedByTheThreadChangesNothing) {
  pid_t child = PausingChild(GetParam(), CountSignal, true);
  ASSERT_GT(child, 0);
  kill(child, GetParam());
  EXPECT_EQ(StatusWithin(child, 0.3), -1) << "a blocked " << strsignal(GetParam()) << " ended the pause";
  EndChild(child);
}

// Without a handler it ends the process, as it would without the package.
TEST_P(HaltingSignal, UnhandledEndsTheProcess) {
  pid_t child = PausingChild(GetParam(), SIG_DFL);
  ASSERT_GT(child, 0);
  kill(child, GetParam());
  int status = StatusWithin(child, 5);
  if (status == -1) EndChild(child);
  ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
}

INSTANTIATE_TEST_SUITE_P(DosSleep, HaltingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A resize, a child's end, a user signal: the program's handler runs while
// the pause goes on, and the pause lasts the whole time.
std::atomic<long> firstHandledAt{0};
auto pauseStart = std::chrono::steady_clock::now();
void NoteFirst(int) {
  long expected = 0;
  firstHandledAt.compare_exchange_strong(expected, static_cast<long>(MillisecondsSince(pauseStart)));
}

class OtherSignal : public ::testing::TestWithParam<int> {};

TEST_P(OtherSignal, HandlerRunsAtOnceAndThePauseGoesOn) {
  struct sigaction action {}, saved {};
  action.sa_handler = NoteFirst;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(GetParam(), &action, &saved), 0);
  firstHandledAt = 0;
  pthread_t sleeper = pthread_self();
  pauseStart = std::chrono::steady_clock::now();
  std::thread sender([&] {
    for (int i = 0; i < 5; ++i) {
      usleep(50000);
      pthread_kill(sleeper, GetParam());
    }
  });
  EXPECT_EQ(DosSleep(2000), NO_ERROR);
  double slept = MillisecondsSince(pauseStart);
  sender.join();
  sigaction(GetParam(), &saved, nullptr);
  EXPECT_GE(slept, 2000.0) << strsignal(GetParam()) << " cut the pause short";
  EXPECT_GT(firstHandledAt.load(), 0) << "the handler never ran";
  // Well before the pause's end, with room for a busy machine.
  EXPECT_LT(firstHandledAt.load(), 1500) << "the handler waited for the end of the pause";
}

INSTANTIATE_TEST_SUITE_P(DosSleep, OtherSignal, ::testing::Values(SIGWINCH, SIGCHLD, SIGUSR1, SIGALRM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Ctrl-Z stops a pausing program as any other, and after the continue the
// pause goes on to its end. The child is a process group of its own, whose
// parent is in another group of the session, as a shell's job is: the
// kernel discards a Ctrl-Z sent to an orphaned group.
TEST(DosSleep, StopsAndGoesOnAfterAContinue) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    DosSleep(1000);
    _exit(7);
  }
  setpgid(child, child);
  usleep(100000);
  kill(child, SIGTSTP);
  int status = StatusWithin(child, 2, WUNTRACED);
  if (status == -1) EndChild(child);
  ASSERT_TRUE(status != -1 && WIFSTOPPED(status)) << "Ctrl-Z did not stop the pausing process";
  kill(child, SIGCONT);
  EXPECT_EQ(StatusWithin(child, 0.3), -1) << "the continue ended the pause";
  status = StatusWithin(child, 5);
  if (status == -1) EndChild(child);
  ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
