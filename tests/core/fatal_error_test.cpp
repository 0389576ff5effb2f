/*
 * Checks the order in which shutdown steps run, the text of a fatal error report, and the way a
 * raised error ends the process. The steps note their numbers in one shared vector, which each
 * list case clears before it adds its steps and runs them off the list. Raising an error exits, so
 * those cases run in a child process whose status and standard error are matched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/fatal_error.h"
#include "tests/core/fakes/fakes.h"

namespace {

std::vector<int> ran;
void StepOne() { ran.push_back(1); }
void StepTwo() { ran.push_back(2); }
void StepAddingAnother() {
  ran.push_back(3);
  tl::AddShutdownStep(StepOne);
}

TEST(ShutdownList, RunsNewestFirstAndOnlyOnce) {
  ran.clear();
  tl::AddShutdownStep(StepOne);
  tl::AddShutdownStep(StepTwo);
  tl::RunShutdownList();
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
  tl::RunShutdownList();
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

// The step adds StepOne while the list is being run: the same run still picks it up, and the
// running step is not run again, hence 3 then 1.
TEST(ShutdownList, AStepIsOffTheListWhileItRuns) {
  ran.clear();
  tl::AddShutdownStep(StepAddingAnother);
  tl::RunShutdownList();
  EXPECT_EQ(ran, (std::vector<int>{3, 1}));
}

TEST(FatalErrorReport, HasTheExactPieces) {
  EXPECT_EQ(tl::FatalErrorReport({203, 0x1A2B}, 1).view(), "Runtime error 203 at 00001A2B TID=1.");
  // The thread number prints as signed 32 bits: 4000000000 - 4294967296 = -294967296.
  EXPECT_EQ(tl::FatalErrorReport({-5, 0xDEADBEEF}, 4000000000u).view(),
            "Runtime error -5 at DEADBEEF TID=-294967296.");
}

TEST(FatalErrorBox, ShowsNothingWithoutAPendingError) {
  fake::Reset();
  tl::ShowFatalErrorBox();
  EXPECT_TRUE(fake::messageBoxes.empty());
}

void RaiseAfterLoadSteps() {
  fake::Reset();
  fake::threadId = 7;
  // Clearing the low 20 bits puts the base less than 0x100000 below this function, so the report's
  // address starts with three zeros.
  fake::moduleBase = reinterpret_cast<uintptr_t>(&RaiseAfterLoadSteps) & ~uintptr_t{0xFFFFF};
  tl::AddShutdownStep(StepOne);
  tl::AddShutdownStep(tl::ShowFatalErrorBox);
  tl::RaiseFatalError(203);
}

TEST(FatalErrorDeathTest, EndsWithStatus203AndTheReportOnStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RaiseAfterLoadSteps(), testing::ExitedWithCode(203),
              "^Runtime error 203 at 000[0-9A-F]{5} TID=7\\.\r\n$");
}

// The report is on standard error before the box waits for its user, so a
// process killed while the box is up has still said why.
TEST(FatalErrorDeathTest, WritesTheReportThenShowsTheBoxWithTheSameReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The box step writes what it showed to stderr, so the death test sees it.
  EXPECT_EXIT(
      {
        fake::Reset();
        tl::AddShutdownStep([] {
          tl::ShowFatalErrorBox();
          for (const auto& box : fake::messageBoxes) fprintf(stderr, "box[%s]", box.c_str());
        });
        tl::RaiseFatalError(203);
      },
      testing::ExitedWithCode(203),
      "^Runtime error 203 at [0-9A-F]{8} TID=1\\.\r\nbox\\[TLFUNC: Runtime error 203 at [0-9A-F]{8} TID=1\\.\\]$");
}

}  // namespace
