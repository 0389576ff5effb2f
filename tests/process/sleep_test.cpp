#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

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

}  // namespace
