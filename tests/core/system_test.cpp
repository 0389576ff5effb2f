/*
 * Checks how the pause and beep functions turn their text arguments into platform calls, and what
 * loading and unloading the library does to the console. The fakes' call record serves as the
 * evidence. The load case first empties the shutdown list and puts the console and output objects
 * back to their defaults, since these outlive a single test.
 */
#include <gtest/gtest.h>

#include "console/console_output.h"
#include "console/console_state.h"
#include "package/fatal_error.h"
#include "system/library_init_term.h"
#include "tests/core/fakes/fakes.h"
#include "tests/core/rexx_call.h"

using test::Call;
using Calls = std::vector<std::string>;

namespace {

class PauseAndBeep : public testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
};

TEST_F(PauseAndBeep, SleepPassesAll32Bits) {
  // Leading blanks are skipped, but a trailing blank or a fraction makes the whole argument 0.
  // "-1" is passed on as 4294967295, and "$10" is hexadecimal 16.
  const std::pair<const char*, const char*> cases[] = {
      {"250", "DosSleep(250)"}, {"  40", "DosSleep(40)"}, {"", "DosSleep(0)"},         {"1.5", "DosSleep(0)"},
      {"5 ", "DosSleep(0)"},    {"abc", "DosSleep(0)"},  {"-1", "DosSleep(4294967295)"}, {"$10", "DosSleep(16)"}};
  for (auto [argument, expected] : cases) {
    fake::calls.clear();
    EXPECT_EQ(Call("DosSleep", {std::string(argument)}).answer, 0u);
    EXPECT_EQ(fake::calls, (Calls{expected})) << '"' << argument << '"';
  }
}

TEST_F(PauseAndBeep, BeepPassesFrequencyThenDurationAndIgnoresARefusal) {
  Call("DosBeep", {std::string("440"), std::string("250")});
  Call("DosBeep", {std::string("250"), std::string("440")});
  auto refused = Call("DosBeep", {std::string("0"), std::string("-1")});
  EXPECT_EQ(refused.answer, 0u);
  EXPECT_EQ(fake::calls, (Calls{"DosBeep(440,250)", "DosBeep(250,440)", "DosBeep(0,4294967295)"}));
}

TEST(LibraryLifecycle, LoadSetsUpTheConsoleAndUnloadTouchesNoScreen) {
  fake::Reset();
  tl::RunShutdownList();  // whatever other tests left
  tl::Console() = tl::ConsoleState{};
  tl::StandardOutput() = tl::ConsoleOutput{};
  fake::screen.cursorRow = 2;
  fake::screen.SetCell(2, 0, 'x', 0x1E);

  EXPECT_EQ(tl::LibraryInitTerm(0, tl::kLibraryLoad), 1u);
  // Loading takes the colour from the cell under the cursor, set above at row 2, column 0.
  EXPECT_EQ(tl::Console().attr, 0x1E);
  EXPECT_EQ(tl::StandardOutput().mode, tl::ConsoleOutput::Mode::Output);
  EXPECT_EQ(Call("CrtWrite", {std::string("hi")}).answer, 0u);
  EXPECT_EQ(fake::screen.Char(2, 1), 'i');

  // Cleared here so that the check below sees only what unloading calls.
  fake::calls.clear();
  EXPECT_EQ(tl::LibraryInitTerm(0, tl::kLibraryUnload), 1u);
  EXPECT_TRUE(fake::calls.empty());
  EXPECT_TRUE(fake::messageBoxes.empty());
  EXPECT_EQ(tl::StandardOutput().mode, tl::ConsoleOutput::Mode::Closed);
}

}  // namespace
