// The switch list services over a backend that lists what the test says
// and notes what it is asked.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/desktop/switch_backend.h"

namespace host {

namespace {

// Stands in for the desktop: the test fills `listed` and the switches, the services under test
// call the overrides, and the test then reads the notes. With `reachable` off, entries stay in
// `listed` but none are handed out, so one flag plays a lost desktop.
struct TestBackend final : SwitchBackend {
  bool reachable = true;
  SwitchEntries listed;
  std::vector<ListView> views;  // what each Refresh asked
  int calls = 0, open = 0;      // calls started; calls not yet ended
  int waits = 0;
  SWENTRY arrives{};  // listed by the first wait, when set
  std::vector<EntryChange> changes;
  std::vector<HSWITCH> activated;

  void StartCall() override {
    ++calls;
    ++open;
  }
  void EndCall() override { --open; }
  bool Refresh(ListView view) override {
    views.push_back(view);
    return reachable;
  }
  const SwitchEntries& Entries() override { return reachable ? listed : NoEntries(); }
  // Plays a wait without sleeping. The limit must lie ahead, by two seconds at most. The arriving
  // entry is listed before done() runs, so that the caller's check can find it; the result of
  // done() is not used, so a window that never arrives does not hang the test.
  void AwaitList(Clock::time_point until, const std::function<bool()>& done) override {
    ++waits;
    EXPECT_GT(until, Clock::now());
    EXPECT_LE(until, Clock::now() + std::chrono::seconds(2));
    if (arrives.hswitch) listed.Add(arrives);
    done();
  }
  bool Change(HSWITCH, const EntryChange& change) override {
    changes.push_back(change);
    return true;
  }
  bool Activate(HSWITCH handle) override {
    // The handle is noted even when it is not listed, and the answer tells the two cases apart.
    activated.push_back(handle);
    return listed.Find(handle) != nullptr;
  }
};

TestBackend* backend = nullptr;

// The window number equals the handle, so a lookup by window and one by handle name the same
// entry.
SWENTRY Entry(HSWITCH handle, uint32_t pid, const char* title = "") {
  SWENTRY entry = {handle, ControlOf({.window = handle, .pid = pid, .title = title})};
  return entry;
}

class SwitchFrame : public ::testing::Test {
 protected:
  void SetUp() override { backend = &fake; }
  void TearDown() override {
    // Checked after every case, so a service that returns early without ending its call fails
    // here, whichever path it took.
    EXPECT_EQ(fake.open, 0) << "every call ends what it started";
    backend = nullptr;
  }
  // Calls the fill with room for the given number of entries. The vector is 16 bytes longer than
  // the size passed on, and all of it starts as 0xAB, so a write past the entries or past the
  // block can be seen.
  std::vector<unsigned char> Fill(std::size_t entries, uint32_t* written) {
    std::vector<unsigned char> block(SWBLOCK_HEADER + entries * sizeof(SWENTRY) + kGuard, 0xAB);
    *written = WinQuerySwitchList(0, reinterpret_cast<SWBLOCK*>(block.data()),
                                  static_cast<uint32_t>(block.size() - kGuard));
    return block;
  }
  static constexpr std::size_t kGuard = 16;
  TestBackend fake;
};

TEST_F(SwitchFrame, FillAfterCountAnswersFromTheCountsView) {
  for (HSWITCH h : {11u, 12u, 13u}) fake.listed.Add(Entry(h, 0));
  ASSERT_EQ(WinQuerySwitchList(0, nullptr, 0), 3u);
  uint32_t written = 0;
  std::vector<unsigned char> block = Fill(3, &written);
  EXPECT_EQ(written, 3u);
  // The count asks for one view and the fill right after it for the counted one, so the number
  // that sized the block and the entries put into it come from the same look at the desktop.
  EXPECT_EQ(fake.views, (std::vector<ListView>{ListView::kCount, ListView::kCounted}));
  uint32_t header;
  std::memcpy(&header, block.data(), sizeof header);
  EXPECT_EQ(header, 3u);
  SWENTRY second;
  std::memcpy(&second, block.data() + SWBLOCK_HEADER + sizeof(SWENTRY), sizeof second);
  EXPECT_EQ(second.hswitch, 12u);
}

// Which view a fill asks for, after which calls: only the call right after
// a count answers from its view.
TEST_F(SwitchFrame, OnlyTheCallRightAfterTheCountUsesItsView) {
  fake.listed.Add(Entry(5, 0));
  uint32_t written;
  Fill(1, &written);  // no count before
  WinQuerySwitchList(0, nullptr, 0);
  SWCNTRL control;
  WinQuerySwitchEntry(5, &control);  // between count and fill
  Fill(1, &written);
  WinQuerySwitchList(0, nullptr, 0);
  Fill(1, &written);
  Fill(1, &written);  // a second fill
  // In order: a fill with no count gives kNow, the count kCount, the entry query kWithPids. That
  // query uses up the count, so the next fill is kNow again. The second count is followed directly
  // by a fill, kCounted, and the fill after that is back to kNow.
  EXPECT_EQ(fake.views, (std::vector<ListView>{ListView::kNow, ListView::kCount, ListView::kWithPids, ListView::kNow,
                                               ListView::kCount, ListView::kCounted, ListView::kNow}));
  EXPECT_EQ(fake.calls, 7);
}

TEST_F(SwitchFrame, FillWritesNoMoreThanTheBlockHolds) {
  for (HSWITCH h = 1; h <= 5; ++h) fake.listed.Add(Entry(h, 0));
  struct Case {
    std::size_t room;
    uint32_t written;
  };
  // Room 0 is a block with a header alone, which is accepted and filled with no entry. With room
  // for 7 and 5 listed, 5 are written and the last two slots keep their 0xAB.
  for (Case c : {Case{0, 0}, Case{2, 2}, Case{5, 5}, Case{7, 5}}) {
    uint32_t written = 99;
    std::vector<unsigned char> block = Fill(c.room, &written);
    EXPECT_EQ(written, c.written) << "room " << c.room;
    // Past what it wrote, nothing is touched: neither the room left nor the
    // bytes after the block.
    for (std::size_t k = SWBLOCK_HEADER + c.written * sizeof(SWENTRY); k < block.size(); ++k)
      ASSERT_EQ(block[k], 0xAB) << "room " << c.room << ", byte " << k;
  }
}

TEST_F(SwitchFrame, BlockTooShortForItsCountIsLeftAlone) {
  fake.listed.Add(Entry(1, 0));
  unsigned char tiny[3] = {7, 7, 7};
  // Three bytes cannot hold the 4-byte count, so the call answers 0 before it asks the backend for
  // a view.
  EXPECT_EQ(WinQuerySwitchList(0, reinterpret_cast<SWBLOCK*>(tiny), sizeof tiny), 0u);
  EXPECT_EQ(tiny[0], 7);
  EXPECT_TRUE(fake.views.empty());
}

TEST_F(SwitchFrame, UnreachableDesktopListsNothingAndFindsNothing) {
  fake.listed.Add(Entry(1, static_cast<uint32_t>(getpid())));
  fake.reachable = false;
  EXPECT_EQ(WinQuerySwitchList(0, nullptr, 0), 0u);
  uint32_t written = 99;
  std::vector<unsigned char> block = Fill(2, &written);
  EXPECT_EQ(written, 0u);
  // The header is still written: its first byte turns from 0xAB to 0, so a caller that reads the
  // count finds an empty list.
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(WinQuerySwitchHandle(1, 0), 0u);
  EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(getpid())), 0u);
  SWCNTRL control;
  // Filled with a pattern so that the zero found afterwards must have been written by the failing
  // query.
  std::memset(&control, 0x55, sizeof control);
  EXPECT_NE(WinQuerySwitchEntry(1, &control), 0u);
  EXPECT_EQ(control.hwnd, 0u) << "a failed query answers an empty record";
  EXPECT_NE(WinChangeSwitchEntry(1, &control), 0u);
  EXPECT_TRUE(fake.changes.empty());
}

TEST_F(SwitchFrame, HandleOfAWindowIsItselfWhenListed) {
  fake.listed.Add(Entry(40, 0));
  EXPECT_EQ(WinQuerySwitchHandle(40, 0), 40u);
  EXPECT_EQ(WinQuerySwitchHandle(41, 0), 0u);
}

// A child of ours, which owns no window, belongs to our entry: the nearest
// process up its tree that owns one.
TEST_F(SwitchFrame, ProcessBelongsToItsNearestAncestorsWindow) {
  fake.listed.Add(Entry(70, 1));  // a window of init's, further up
  // Two entries belong to the test process; the first one listed, 71, is the answer. Entry 70
  // would be reached only by climbing on to process 1.
  fake.listed.Add(Entry(71, static_cast<uint32_t>(getpid())));
  fake.listed.Add(Entry(72, static_cast<uint32_t>(getpid())));
  pid_t child = fork();
  // The child only sleeps. It has to be alive while the service looks up its ancestors, so it is
  // killed and reaped after the query.
  if (child == 0) {
    pause();
    _exit(0);
  }
  EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(child)), 71u);
  EXPECT_EQ(fake.waits, 0) << "listed at once: nothing waited for";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// The test process has just started: a window of its that is not listed yet
// is waited for, within the grace of a new terminal.
TEST_F(SwitchFrame, YoungProcessOnTheWayIsWaitedFor) {
  // Nothing is listed at first. The one wait adds entry 90, owned by the test process, and the
  // child's lookup then reaches it through its parent.
  fake.arrives = Entry(90, static_cast<uint32_t>(getpid()));
  pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(child)), 90u);
  EXPECT_EQ(fake.waits, 1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(SwitchFrame, ProcessWithNoYoungAncestorIsNotWaitedFor) {
  EXPECT_EQ(WinQuerySwitchHandle(0, 1), 0u);  // init has none
  EXPECT_EQ(fake.waits, 0);
  EXPECT_EQ(WinQuerySwitchHandle(0, 0), 0u);  // no such process
}

TEST_F(SwitchFrame, QueryAnswersTheEntryWithTheSessionNow) {
  fake.listed.Add(Entry(3, static_cast<uint32_t>(getpid()), "Term"));
  SWCNTRL control{};
  ASSERT_EQ(WinQuerySwitchEntry(3, &control), 0u);
  // The listed entry was built without a session; the query fills it in from the owning process
  // when asked.
  EXPECT_EQ(control.idSession, static_cast<uint32_t>(getsid(0)));
  EXPECT_STREQ(control.szSwtitle, "Term");
  EXPECT_EQ(control.uchVisibility, SWL_VISIBLE);
  // An unlisted handle and a null record both answer 1.
  EXPECT_EQ(WinQuerySwitchEntry(4, &control), 1u);
  EXPECT_EQ(WinQuerySwitchEntry(3, nullptr), 1u);
}

// Only what differs from the entry now is asked of the desktop.
TEST_F(SwitchFrame, ChangeAsksOnlyWhatDiffers) {
  fake.listed.Add(Entry(8, 0, "Old"));
  SWCNTRL same{};
  ASSERT_EQ(WinQuerySwitchEntry(8, &same), 0u);
  struct Case {
    const char* title;
    uint32_t visibility, jump;
    EntryChange expected;
  };
  // Each case alters one field of the record just read, and the first alters none. That one still
  // reaches the backend as a change, but with every flag off.
  const Case cases[] = {
      {"Old", SWL_VISIBLE, SWL_JUMPABLE, {}},
      {"New", SWL_VISIBLE, SWL_JUMPABLE, {.title = true, .newTitle = "New"}},
      {"Old", SWL_INVISIBLE, SWL_JUMPABLE, {.visibility = true, .hidden = true}},
      {"Old", SWL_VISIBLE, SWL_NOTJUMPABLE, {.jump = true, .unjumpable = true}},
  };
  for (const Case& c : cases) {
    fake.changes.clear();
    SWCNTRL control = same;
    std::snprintf(control.szSwtitle, sizeof control.szSwtitle, "%s", c.title);
    control.uchVisibility = c.visibility;
    control.fbJump = c.jump;
    ASSERT_EQ(WinChangeSwitchEntry(8, &control), 0u) << c.title;
    ASSERT_EQ(fake.changes.size(), 1u);
    const EntryChange& asked = fake.changes[0];
    EXPECT_EQ(asked.title, c.expected.title) << c.title << " " << c.visibility << " " << c.jump;
    // A new value counts only when its flag is set, so the title, hidden and unjumpable values are
    // compared only together with their flags.
    EXPECT_EQ(asked.title ? asked.newTitle : "", c.expected.newTitle);
    EXPECT_EQ(asked.visibility, c.expected.visibility);
    EXPECT_EQ(asked.visibility && asked.hidden, c.expected.hidden);
    EXPECT_EQ(asked.jump, c.expected.jump);
    EXPECT_EQ(asked.jump && asked.unjumpable, c.expected.unjumpable);
  }
  EXPECT_NE(WinChangeSwitchEntry(9, &same), 0u) << "not listed";
  EXPECT_NE(WinChangeSwitchEntry(8, nullptr), 0u);
}

// A title the record holds to its last byte, without a zero byte, is read
// no further.
TEST_F(SwitchFrame, TitleEndsWithTheField) {
  fake.listed.Add(Entry(8, 0, "Old"));
  SWCNTRL control{};
  ASSERT_EQ(WinQuerySwitchEntry(8, &control), 0u);
  // No zero byte is left in the field, so its size alone must end the title. Every byte of it is
  // then part of the new title.
  std::memset(control.szSwtitle, 'x', sizeof control.szSwtitle);
  ASSERT_EQ(WinChangeSwitchEntry(8, &control), 0u);
  EXPECT_EQ(fake.changes.at(0).newTitle, std::string(sizeof control.szSwtitle, 'x'));
}

TEST_F(SwitchFrame, SwitchingAnswersWhetherTheBackendCould) {
  fake.listed.Add(Entry(6, 0));
  EXPECT_EQ(WinSwitchToProgram(6), 0u);
  // An unlisted handle is not filtered out beforehand: it reaches the backend, whose refusal
  // becomes the answer 1.
  EXPECT_EQ(WinSwitchToProgram(7), 1u);
  EXPECT_EQ(fake.activated, (std::vector<HSWITCH>{6, 7}));
}

TEST(SwitchEntries, TitleInCodePage866CutToTheField) {
  std::string longTitle(100, 'a');
  SWCNTRL control = ControlOf({.window = 1, .title = longTitle});
  // Of the 100 letters, one fewer than the field's size are kept, which leaves room for the
  // closing zero byte.
  EXPECT_EQ(TitleOf(control), std::string(sizeof control.szSwtitle - 1, 'a'));
  // The UTF-8 title becomes one byte per character in code page 866; the star has no place there
  // and turns into a question mark.
  EXPECT_EQ(TitleOf(ControlOf({.title = "Привет ★"})), "\x8f\xe0\xa8\xa2\xa5\xe2 ?");
  SWCNTRL hidden = ControlOf({.hidden = true, .unjumpable = true});
  EXPECT_EQ(hidden.uchVisibility, SWL_INVISIBLE);
  EXPECT_EQ(hidden.fbJump, SWL_NOTJUMPABLE);
}

TEST(SwitchEntries, HandleIsAddedOnce) {
  SwitchEntries entries;
  EXPECT_TRUE(entries.Add({1, {}}));
  EXPECT_TRUE(entries.Add({2, {}}));
  EXPECT_FALSE(entries.Add({1, {}}));
  EXPECT_EQ(entries.All().size(), 2u);
  // Find answers the address of the element inside All(), not of a copy.
  EXPECT_EQ(entries.Find(2), &entries.All()[1]);
  EXPECT_EQ(entries.Find(3), nullptr);
  // Clearing must also make lookups forget the handles, or Find(1) would still name an entry that
  // is gone.
  entries.Clear();
  EXPECT_EQ(entries.Find(1), nullptr);
}

}  // namespace

// The services under test get their backend from this function, which is how the fixture's fake
// comes into play. It may be called only between SetUp and TearDown of a SwitchFrame case, since
// the pointer is null otherwise.
SwitchBackend& DesktopBackend() { return *backend; }

}  // namespace host
