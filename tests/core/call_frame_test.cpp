/*
 * Checks how a call is admitted by its argument count, answered and given its result, with fakes
 * recording what reaches the platform and the interpreter. Two tests walk one table, kFrames,
 * which holds per function the counts to refuse and one count to accept. The fakes are state
 * shared by the tests, so it is cleared before a call and read after it. The result tests go below
 * the calls, straight to tl::SetResult with records built by hand, and the last test turns to the
 * harness itself.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/console_state.h"
#include "package/call_frame.h"
#include "tests/core/fakes/fakes.h"
#include "tests/core/rexx_call.h"

using test::Call;

namespace {

class CallFrame : public testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
};

// What the frame must do for one function. An empty wrongCounts lists nothing to refuse, so the
// refusal test passes over that function.
struct FrameCase {
  const char* name;
  std::vector<int> wrongCounts;
  int validCount;
  // False demands a result of length 0. True only lifts that demand: tlSetItemTitle stores an
  // empty text and has length 0 too.
  bool storesResult;
};

// Rows stand in the order of tl::FunctionTable, so a function added there needs its row at the
// same place here.
const FrameCase kFrames[] = {
    {"tlLoadFuncs", {}, 3, false},          {"tlDropFuncs", {}, 2, false},
    {"tlGetVersion", {}, 0, true},          {"tlSearchListByTitle", {0}, 2, true},
    {"tlGetListSize", {}, 5, true},         {"tlGetListItem", {0}, 1, true},
    {"tlGetItemHwnd", {0}, 3, true},        {"tlGetItemHwndIcon", {0}, 1, true},
    {"tlGetItemHprog", {0}, 1, true},       {"tlGetItemIdProcess", {0}, 1, true},
    {"tlGetItemIdSession", {0}, 1, true},   {"tlGetItemuchVisibility", {0}, 1, true},
    {"tlGetItemfbJump", {0}, 1, true},      {"tlGetItemTitle", {0}, 1, true},
    {"tlGetItembProgType", {0}, 1, true},   {"tlSetItemuchVisibility", {0, 1, 3}, 2, false},
    {"tlSetItemTitle", {0, 1, 3}, 2, true}, {"tlSwitchToProgram", {0, 2}, 1, false},
    {"tlGetCurrent", {}, 4, true},          {"CrtSetAttr", {0, 2}, 1, false},
    {"CrtGetAttr", {}, 2, true},            {"CrtTextColor", {0, 2}, 1, false},
    {"CrtTextBackground", {0, 2}, 1, false}, {"CrtClrScr", {}, 1, false},
    {"CrtClrEol", {}, 0, false},            {"CrtWrite", {}, 0, false},
    {"CrtWriteLn", {}, 2, false},           {"CrtWhereX", {}, 1, true},
    {"CrtWhereY", {}, 0, true},             {"CrtGotoXY", {0, 1, 3}, 2, false},
    {"CrtTextMode", {0, 2}, 1, false},      {"DosSleep", {0, 2}, 1, false},
    {"DosBeep", {0, 1, 3}, 2, false},       {"Intensity", {0, 2}, 1, false},
};

TEST_F(CallFrame, TableHoldsAllFunctionsInOrder) {
  // Fatal on purpose: with unequal sizes the loop below could index past the end of kFrames.
  ASSERT_EQ(std::size(kFrames), tl::kFunctionCount);
  for (std::size_t i = 0; i < tl::kFunctionCount; ++i) EXPECT_STREQ(tl::FunctionTable[i].name, kFrames[i].name);
}

TEST_F(CallFrame, WrongCountAnswers40AndTouchesNothing) {
  for (const FrameCase& f : kFrames) {
    for (int count : f.wrongCounts) {
      // Reset for each count, so that a service call recorded for one case cannot be blamed on the
      // next.
      fake::Reset();
      auto call = Call(f.name, std::vector<test::Arg>(count, std::string("1")));
      EXPECT_EQ(call.answer, 40u) << f.name << " with " << count;
      EXPECT_TRUE(call.Untouched()) << f.name << " with " << count;
      // The message is built only when the check fails, that is when calls has an element, so
      // front() is never asked of an empty list.
      EXPECT_TRUE(fake::calls.empty()) << f.name << " with " << count << ": " << fake::calls.front();
    }
  }
}

TEST_F(CallFrame, ValidCallAnswers0AndNeverHandsBackTheRawBuffer) {
  fake::switchList = {fake::Entry(10, "One", 4242)};
  for (const FrameCase& f : kFrames) {
    auto call = Call(f.name, std::vector<test::Arg>(f.validCount, std::string("10")));
    EXPECT_EQ(call.answer, 0u) << f.name;
    EXPECT_LT(call.result.strlength, 256u) << f.name;
    if (!f.storesResult) {
      EXPECT_EQ(call.result.strlength, 0u) << f.name;
    }
  }
}

TEST_F(CallFrame, OmittedArgumentsReadAsEmptyText) {
  // CrtGotoXY(,) converts two empty texts to 0 and 0: no cursor move.
  auto call = Call("CrtGotoXY", {std::nullopt, std::nullopt});
  EXPECT_EQ(call.answer, 0u);
  EXPECT_TRUE(fake::CallsStartingWith("VioSetCurPos").empty());
  // An omitted argument still counts: one nullopt passes here, while no argument at all is
  // answered with 40.
  EXPECT_EQ(Call("tlGetItemTitle", {std::nullopt}).answer, 0u);
}

TEST_F(CallFrame, GetVersionAnswersOneWithAnyArguments) {
  for (int count : {0, 1, 5}) {
    auto call = Call("tlGetVersion", std::vector<test::Arg>(count, std::string("x")));
    EXPECT_EQ(call.answer, 0u);
    EXPECT_EQ(call.Result(), "1");
    EXPECT_EQ(call.buffer[1], '\0');
  }
}

TEST_F(CallFrame, LoadFuncsRegistersAll34UnderTheModuleInTableOrder) {
  // Clearing the registrations makes the names unknown again, so the second round fails if the
  // library remembers having loaded instead of asking the interpreter.
  for (int round = 0; round < 2; ++round) {
    fake::registered.clear();
    EXPECT_EQ(Call("tlLoadFuncs", {std::string("ignored")}).answer, 0u);
    ASSERT_EQ(fake::registered.size(), 34u);
    for (std::size_t i = 0; i < 34; ++i) {
      std::string name = tl::FunctionTable[i].name;
      EXPECT_EQ(fake::registered[i], name + " TLFUNC " + name);
    }
  }
  EXPECT_EQ(fake::registered.front(), "tlLoadFuncs TLFUNC tlLoadFuncs");
}

TEST_F(CallFrame, LoadFuncsLeavesNamesTheInterpreterKnowsAlone) {
  // The program's own RxFuncAdd of tlLoadFuncs, then two loads: each name is
  // registered once.
  fake::registered.assign({"tlLoadFuncs TLFUNC tlLoadFuncs"});
  EXPECT_EQ(Call("tlLoadFuncs").answer, 0u);
  EXPECT_EQ(Call("tlLoadFuncs").answer, 0u);
  // One name was there beforehand and the first load adds the other 33; the second load adds none.
  ASSERT_EQ(fake::registered.size(), 34u);
  EXPECT_EQ(fake::registered[1], "tlDropFuncs TLFUNC tlDropFuncs");
}

TEST_F(CallFrame, DropFuncsTriesEveryNameEvenWhenNoneIsRegistered) {
  EXPECT_EQ(Call("tlDropFuncs").answer, 0u);
  ASSERT_EQ(fake::deregistered.size(), 34u);
  EXPECT_EQ(fake::deregistered.front(), "tlLoadFuncs");
  EXPECT_EQ(fake::deregistered.back(), "Intensity");
}

class ResultStore : public testing::Test {};

TEST_F(ResultStore, WritesTheTextAndOneZeroByteIntoTheInterpretersBuffer) {
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{255}}) {
    // One byte more than the record admits to: at length 255 the zero byte lands at index 255 and
    // index 256 must still hold '#'.
    char buffer[257];
    std::fill_n(buffer, 257, '#');
    rexx::RXSTRING record{256, buffer};
    tl::ResultRecord result{&record, 256};
    tl::SetResult(tl::ShortText(std::string(length, 'x')), result);
    EXPECT_EQ(record.strlength, length);
    EXPECT_EQ(record.strptr, buffer) << length;
    EXPECT_EQ(std::string(buffer, length), std::string(length, 'x'));
    EXPECT_EQ(buffer[length], '\0') << length;
    EXPECT_EQ(buffer[length + 1], '#') << "written past the zero byte, length " << length;
  }
}

TEST_F(ResultStore, SmallOrMissingBufferGetsTheInterpretersMemory) {
  char small[4];
  std::fill_n(small, 4, '#');
  rexx::RXSTRING record{4, small};
  tl::ResultRecord result{&record, 4};
  // The text has 11 characters and needs 12 bytes with its zero, so 4 are too few; the small
  // buffer must stay untouched, with no cut text left in it.
  tl::SetResult(tl::ShortText("-2147483648"), result);
  EXPECT_NE(record.strptr, small);
  EXPECT_EQ(std::string(record.strptr, record.strlength), "-2147483648");
  EXPECT_EQ(std::string(small, 4), "####");
  // The interpreter would free this block; the test does so in its place, which needs the
  // allocation service behind SetResult to hand out memory that std::free accepts.
  std::free(record.strptr);

  rexx::RXSTRING none{0, nullptr};
  tl::ResultRecord noBuffer{&none, 0};
  tl::SetResult(tl::ShortText("1"), noBuffer);
  ASSERT_NE(none.strptr, nullptr);
  EXPECT_EQ(std::string(none.strptr, none.strlength), "1");
  std::free(none.strptr);
}

TEST_F(ResultStore, SecondStoreUsesTheBufferSizeTheCallCameWith) {
  // "-1" then a handle: the first store must not shrink what the second may use.
  char buffer[256];
  rexx::RXSTRING record{256, buffer};
  tl::ResultRecord result{&record, 256};
  tl::SetResult(tl::ShortText("-1"), result);
  // The record's strlength is 2 by now. Taken as the capacity, it would send these 11 characters
  // to new memory and strptr would no longer be buffer; the 256 kept in result prevents that.
  tl::SetResult(tl::ShortText("-2147483648"), result);
  EXPECT_EQ(record.strptr, buffer);
  EXPECT_EQ(std::string(buffer, record.strlength), "-2147483648");
}

}  // namespace

namespace {

// The platform hears of a call's end once, after the last service the call
// used; a call refused for its count did nothing and ends nothing.
TEST_F(CallFrame, EveryValidCallEndsOnceAfterItsWork) {
  tl::ConsoleStartup();
  // Drops what the startup recorded, so that the checks below see only the work of the calls.
  fake::calls.clear();
  Call("CrtGotoXY", {"3", "4"});
  EXPECT_EQ(fake::callsEnded, 1);
  EXPECT_FALSE(fake::calls.empty());
  // Equal sizes mean that no service was recorded after the end was told.
  EXPECT_EQ(fake::callsAtLastEnd, fake::calls.size());
  Call("CrtGotoXY", {"1"});
  EXPECT_EQ(fake::callsEnded, 1);
  Call("CrtWhereX");
  EXPECT_EQ(fake::callsEnded, 2);
  EXPECT_EQ(fake::callsAtLastEnd, fake::calls.size());
}

}  // namespace

namespace {

TEST(CallFrameInput, NullArrayAndNullResultRecordDoNotCrash) {
  fake::Reset();
  // Positions count from 1, hence the - 1 on the table index; starting at 3 leaves out tlLoadFuncs
  // and tlDropFuncs.
  for (std::size_t position = 3; position <= tl::kFunctionCount; ++position) {
    // The count must satisfy the function's rule, or the call would be refused with 40 before the
    // null pointers are ever reached.
    const std::size_t argc = tl::FunctionTable[position - 1].rule == tl::CountRule::ExactlyTwo ? 2 : 1;
    EXPECT_EQ(tl::CallFunction(position, argc, nullptr, nullptr), 0u) << tl::FunctionTable[position - 1].name;
  }
}

}  // namespace

// The harness itself: a misspelt name fails that case, it never calls
// outside the table.
TEST(Harness, MisspeltFunctionNameFailsTheCase) {
  // The macro passes only if its statement raises exactly one non-fatal failure containing the
  // given text. Positions 0 and kFunctionCount + 1 are the nearest ones outside the table at
  // either end.
  EXPECT_NONFATAL_FAILURE(test::Call("CrtWirte", {std::string("x")}), "no function named CrtWirte");
  EXPECT_NONFATAL_FAILURE(test::CallByPosition(0, {}), "no function at position 0");
  EXPECT_NONFATAL_FAILURE(test::CallByPosition(tl::kFunctionCount + 1, {}), "no function at position");
}
