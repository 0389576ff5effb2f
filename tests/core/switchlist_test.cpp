/*
 * Drives the package's switch list functions by name, as the interpreter would, against a fake
 * shell that keeps the list in memory and records each call made to it. Most cases compare the
 * returned text, some the recorded calls or the entry left in the list. The fixture resets the
 * fakes and lists four windows before each case, so handles 101, 102, 0x80000005 and 104 stand at
 * positions 1 to 4.
 */
#include <gtest/gtest.h>

#include "tests/core/fakes/fakes.h"
#include "tests/core/rexx_call.h"

using test::Call;

namespace {

class SwitchList : public testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    // The third handle has its top bit set on purpose: handles are answered as signed decimals, so
    // 2147483653 comes back as 2147483653 - 4294967296 = -2147483643.
    fake::switchList = {fake::Entry(101, "Editor - notes.txt", 11), fake::Entry(102, "xterm", 12),
                        fake::Entry(0x80000005u, "Mail", 13), fake::Entry(104, "Second editor", 14)};
  }
};

struct ItemCase {
  const char* position;
  const char* handle;
};

TEST_F(SwitchList, ItemByPosition) {
  // Position 0 answers the first entry, as 1 does, and so does text that is no number or is empty.
  // "$2" is read as hexadecimal. Past the end the answer is -1, and so it is for position -1,
  // while -2147483648 answers the first entry.
  const ItemCase cases[] = {{"0", "101"},  {"1", "101"},         {"2", "102"}, {"3", "-2147483643"},
                            {"4", "104"},  {"5", "-1"},          {"-1", "-1"}, {"abc", "101"},
                            {"", "101"},   {"2147483647", "-1"}, {"$2", "102"}, {"-2147483648", "101"}};
  for (const ItemCase& c : cases) {
    auto call = Call("tlGetListItem", {std::string(c.position), std::string("ignored")});
    EXPECT_EQ(call.answer, 0u) << c.position;
    EXPECT_EQ(call.Result(), c.handle) << "position " << c.position;
  }
}

TEST_F(SwitchList, EmptyListAnswersMinusOneAndZero) {
  fake::switchList.clear();
  EXPECT_EQ(Call("tlGetListItem", {std::string("1")}).Result(), "-1");
  EXPECT_EQ(Call("tlGetListItem", {std::string("0")}).Result(), "-1");
  EXPECT_EQ(Call("tlSearchListByTitle", {std::string("x")}).Result(), "-1");
  EXPECT_EQ(Call("tlGetListSize").Result(), "0");
}

TEST_F(SwitchList, SizeIsTheCountingCallAlone) {
  // Surplus arguments change nothing, and no fill follows the count.
  auto call = Call("tlGetListSize", {std::string("x"), std::string("y")});
  EXPECT_EQ(call.Result(), "4");
  EXPECT_EQ(fake::calls, (std::vector<std::string>{"WinQuerySwitchList(0,null,0)"}));
}

TEST_F(SwitchList, SnapshotIsCountedThenFilledWithCountTimes100Plus4) {
  Call("tlGetListItem", {std::string("1")});
  // Four entries of 100 bytes behind a 4-byte head make 4 x 100 + 4 = 404.
  EXPECT_EQ(fake::calls, (std::vector<std::string>{"WinQuerySwitchList(0,null,0)", "WinQuerySwitchList(0,block,404)"}));
}

struct SearchCase {
  std::string key;
  const char* handle;
};

TEST_F(SwitchList, SearchByTitle) {
  // A key matches anywhere in a title. "Editor " with its trailing blank finds only "Editor -
  // notes.txt", since "Second editor" ends right after the word, and " editor" finds only the
  // latter.
  const SearchCase cases[] = {
      {"editor", "101"},        // first of two matches, other letter case
      {"NOTES.TXT", "101"},     {"xterm", "102"}, {"XTERM", "102"}, {"mail", "-2147483643"},
      {"", "-1"},               // an empty key occurs in no title
      {"Second editor and more", "-1"},
      {" editor", "104"},       // blanks count
      {"Editor ", "101"},       {"nothing", "-1"},
  };
  for (const SearchCase& c : cases) EXPECT_EQ(Call("tlSearchListByTitle", {c.key}).Result(), c.handle) << c.key;
}

TEST_F(SwitchList, SearchFoldsCyrillicByCodePage866) {
  // "Привет" in CP866, searched as "пРИВЕТ".
  fake::switchList.push_back(fake::Entry(200, "\x8F\xE0\xA8\xA2\xA5\xE2 world", 20));
  // Both directions of folding are needed here: \x8F and \xAF lie 32 apart, but \xE0 and \x90 lie
  // 80 apart, so one fixed offset would not match the whole word.
  EXPECT_EQ(Call("tlSearchListByTitle", {std::string("\xAF\x90\x88\x82\x85\x92")}).Result(), "200");
  // Characters 242-247 are not folded: \xF3 does not find \xF2.
  fake::switchList.push_back(fake::Entry(201, "\xF2", 21));
  EXPECT_EQ(Call("tlSearchListByTitle", {std::string("\xF3")}).Result(), "-1");
}

TEST_F(SwitchList, WalkReadsOnlyWhatTheShellFilled) {
  // Two windows close between the count and the fill: the last two slots of
  // the snapshot hold nothing and must not be matched.
  fake::shrinkAfterCount = 2;
  EXPECT_EQ(Call("tlGetListItem", {std::string("4")}).Result(), "-1");
}

TEST_F(SwitchList, ListThatShrinksIsWalkedOnlyToTheFilledCount) {
  fake::shrinkAfterCount = 2;
  // The drop happens once, during this search: "Second editor" was counted but never filled in.
  // The next call counts the two entries that remain and finds position 2 as usual.
  EXPECT_EQ(Call("tlSearchListByTitle", {std::string("Second")}).Result(), "-1");
  EXPECT_EQ(Call("tlGetListItem", {std::string("2")}).Result(), "102");
}

TEST_F(SwitchList, TitleWithoutZeroIsReadOnlyWithinItsField) {
  // Every byte of the title field is 'T', so nothing inside it ends the string. A read that ran on
  // into bProgType would see 'A' and match "TA". The title is taken as 63 characters, both for
  // searching and for the getter.
  SWENTRY e = fake::Entry(300, "");
  std::fill(std::begin(e.swctl.szSwtitle), std::end(e.swctl.szSwtitle), 'T');
  e.swctl.bProgType = 0x41414141;  // 'AAAA' right behind the field
  fake::switchList = {e};
  EXPECT_EQ(Call("tlSearchListByTitle", {std::string("TA")}).Result(), "-1");
  EXPECT_EQ(Call("tlSearchListByTitle", {std::string(63, 'T')}).Result(), "300");
  EXPECT_EQ(Call("tlGetItemTitle", {std::string("300")}).Result(), std::string(63, 'T'));
}

TEST_F(SwitchList, CurrentAsksForTheCallingProcess) {
  // Process 12 owns the xterm entry, so its handle is the answer; 999 owns none, which answers 0
  // and not the -1 of a failed search.
  fake::processId = 12;
  auto call = Call("tlGetCurrent", {std::string("ignored")});
  EXPECT_EQ(call.answer, 0u);
  EXPECT_EQ(call.Result(), "102");
  EXPECT_EQ(fake::calls.back(), "WinQuerySwitchHandle(0,12)");
  fake::processId = 999;
  EXPECT_EQ(Call("tlGetCurrent").Result(), "0");
}

void SnapshotOfAHugeList() {
  fake::Reset();
  fake::switchList = {fake::Entry(1, "a")};
  // One entry is listed but 4294967295 are reported, which would need a block of 429496729504
  // bytes. The call has to end the process with 203, not go on with a size cut to 32 bits.
  fake::reportedCount = 0xFFFFFFFFu;  // x 100 + 4 overflows 32 bits
  test::Call("tlGetListItem", {std::string("1")});
}

TEST(SwitchListDeathTest, SnapshotThatCannotBeObtainedEndsWith203) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SnapshotOfAHugeList(), testing::ExitedWithCode(203), "^Runtime error 203 at [0-9A-F]{8} TID=1\\.\r\n$");
}

// Entry fields and changes.

TEST_F(SwitchList, FieldGettersAnswerEachField) {
  SWENTRY e = fake::Entry(500, "Field Test");
  // The handle-like fields hold different numbers, so a getter that reads its neighbour fails. The
  // values with the top bit set show that answers are signed: 0xFFFFFFFF reads as -1.
  e.swctl = {0x80000001u, 2, 3, 4, 5, 1, 1, "Field Test", 0xFFFFFFFFu};
  fake::switchList = {e};
  struct Field {
    const char* function;
    const char* answer;
  } fields[] = {{"tlGetItemHwnd", "-2147483647"}, {"tlGetItemHwndIcon", "2"},  {"tlGetItemHprog", "3"},
                {"tlGetItemIdProcess", "4"},      {"tlGetItemIdSession", "5"}, {"tlGetItemuchVisibility", "1"},
                {"tlGetItemfbJump", "1"},         {"tlGetItemTitle", "Field Test"}, {"tlGetItembProgType", "-1"}};
  for (const Field& f : fields) {
    EXPECT_EQ(Call(f.function, {std::string("500"), std::string("999")}).Result(), f.answer) << f.function;
    // An unknown handle answers 0 for the numeric fields but an empty string for the title.
    EXPECT_EQ(Call(f.function, {std::string("999")}).Result(), f.function == std::string("tlGetItemTitle") ? "" : "0")
        << f.function << " of a handle that names nothing";
  }
}

// The entry is read, one field is replaced and the whole record is written back, so the title must
// survive. The argument -1 is stored as 4294967295, not cut to a byte.
TEST_F(SwitchList, SetVisibilityWritesBackTheWholeRecordWithAll32Bits) {
  Call("tlSetItemuchVisibility", {std::string("102"), std::string("-1")});
  EXPECT_EQ(fake::switchList[1].swctl.uchVisibility, 0xFFFFFFFFu);
  EXPECT_STREQ(fake::switchList[1].swctl.szSwtitle, "xterm");
  EXPECT_EQ(fake::calls, (std::vector<std::string>{"WinQuerySwitchEntry(102)", "WinChangeSwitchEntry(102,vis=4294967295,title=xterm)"}));
}

TEST_F(SwitchList, SetTitle) {
  struct TitleCase {
    std::string title;
    std::string stored;
  } cases[] = {{"New Title", "New Title"},
               {"", ""},
               {std::string(63, 'x'), std::string(63, 'x')},
               {std::string(64, 'y'), std::string(63, 'y')},
               {std::string(255, 'z'), std::string(63, 'z')}};
  // All the cases write to the same entry in turn, so the empty title must really replace "New
  // Title". Longer titles are cut to 63 characters, and the process number next to them must stay
  // 11. The function itself answers an empty string with a zero byte in the buffer.
  for (const TitleCase& c : cases) {
    auto call = Call("tlSetItemTitle", {std::string("101"), c.title});
    EXPECT_EQ(call.answer, 0u);
    EXPECT_EQ(call.result.strlength, 0u);
    EXPECT_EQ(call.buffer[0], '\0');
    EXPECT_EQ(std::string(fake::switchList[0].swctl.szSwtitle), c.stored);
    EXPECT_EQ(fake::switchList[0].swctl.idProcess, 11u);
  }
  EXPECT_EQ(Call("tlSetItemTitle", {std::string("999"), std::string("x")}).Result(), "");
}

TEST_F(SwitchList, SwitchToProgramPassesTheHandle) {
  // The signed text turns back into the unsigned handle: 4294967296 - 2147483643 = 2147483653.
  Call("tlSwitchToProgram", {std::string("-2147483643")});
  EXPECT_EQ(fake::calls, (std::vector<std::string>{"WinSwitchToProgram(2147483653)"}));
}

}  // namespace
