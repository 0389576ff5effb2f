// The compiled terminfo entries read as ncurses reads them.
#include <gtest/gtest.h>
#include <term.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/linux/terminal/terminfo.h"

namespace host {
namespace {

// tigetstr says no in two ways: null for a capability the entry lacks, and -1 as a pointer for a
// name that is not a string capability. Neither may be read as text.
bool HasString(const char* name) {
  char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// The capability as the terminal gets it: without padding.
std::string String(const char* name) {
  if (!HasString(name)) return {};
  std::string out;
  for (const char* p = tigetstr(name); *p; ++p) {
    // Padding looks like $<5>. p stops on the closing > and the loop's own step goes past it, so
    // "a$<5>b" gives "ab"; a $< with no > after it is kept as text.
    if (p[0] == '$' && p[1] == '<' && std::strchr(p, '>')) {
      p = std::strchr(p, '>');
      continue;
    }
    out += *p;
  }
  return out;
}

TEST(Terminfo, AgreesWithNcurses) {
  for (const char* name : {"xterm", "xterm-256color", "tmux-256color", "screen", "linux", "vt100",
                           "dumb"}) {
    SCOPED_TRACE(name);
    int error = 0;
    // Passing &error makes setupterm return on failure, where a null pointer would let it end the
    // program. A name it cannot set up is skipped.
    if (setupterm(name, -1, &error) != 0) continue;
    const std::optional<TerminalCaps> caps = LoadTerminfo(name);
    ASSERT_TRUE(caps.has_value());
    EXPECT_EQ(caps->backColorErase, tigetflag("bce") == 1);
    EXPECT_EQ(caps->autoMargin, tigetflag("am") == 1);
    EXPECT_EQ(caps->eatNewline, tigetflag("xenl") == 1);
    // tigetnum gives a negative number where the entry has no colour count; the caps say 0 then.
    EXPECT_EQ(caps->colors, std::max(tigetnum("colors"), 0));
    EXPECT_EQ(caps->eraseChars, HasString("ech"));
    EXPECT_EQ(caps->scrollRegion, HasString("csr"));
    EXPECT_EQ(caps->autoMarginSwitch, HasString("smam") && HasString("rmam"));
    EXPECT_EQ(caps->cursorAddress, HasString("cup"));
    EXPECT_EQ(caps->cursorReport, HasString("u7"));
    EXPECT_EQ(caps->bold, HasString("bold"));
    EXPECT_EQ(caps->reverse, HasString("rev"));
    EXPECT_EQ(caps->blink, HasString("blink"));
    EXPECT_EQ(caps->enterAcs, String("smacs"));
    EXPECT_EQ(caps->exitAcs, String("rmacs"));
    EXPECT_EQ(caps->enableAcs, String("enacs"));
    // An entry may list acsc without smacs; the caps must then leave the characters empty.
    EXPECT_EQ(caps->acsChars, caps->enterAcs.empty() ? "" : String("acsc"));
    EXPECT_EQ(caps->nextLine, String("nel") == "\x1b" "E");  // linux's is CR LF
    // Frees this entry's data before setupterm loads the next name.
    del_curterm(cur_term);
  }
}

// What each entry's terminal shows of the bright colours, from the
// terminals' own manuals: the entry's colour count says only what setaf and
// setab cover.
TEST(Terminfo, BrightColoursByTerminal) {
  const std::pair<const char*, BrightColors> cases[] = {
      {"xterm", BrightColors::kCodes},    {"xterm-color", BrightColors::kCodes},
      {"screen", BrightColors::kCodes},   {"rxvt", BrightColors::kCodes},
      {"mlterm", BrightColors::kCodes},   {"st", BrightColors::kCodes},
      {"putty", BrightColors::kCodes},    {"konsole", BrightColors::kCodes},
      {"linux", BrightColors::kMixed},    {"ansi", BrightColors::kBold},
      {"vt100", BrightColors::kBold},
  };
  for (auto [name, bright] : cases) {
    SCOPED_TRACE(name);
    const std::optional<TerminalCaps> caps = LoadTerminfo(name);
    if (!caps) continue;  // not installed here
    EXPECT_EQ(caps->bright, bright);
  }
  EXPECT_EQ(LoadTerminfo("vt100")->colors, 0);
  EXPECT_FALSE(LoadTerminfo("dumb")->cursorAddress);
}

// A damaged entry never reads outside itself (run under ASan).
TEST(Terminfo, DamagedEntriesAreReadSafely) {
  std::ifstream file("/usr/share/terminfo/x/xterm", std::ios::binary);
  if (!file) file.open("/lib/terminfo/x/xterm", std::ios::binary);
  ASSERT_TRUE(file) << "no xterm entry";
  std::stringstream data;
  data << file.rdbuf();
  const std::string entry = data.str();
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    // The entry is cut to a length between nothing and the whole, then up to seven bytes are
    // overwritten. The check for an empty string keeps the modulo below from dividing by zero.
    std::string damaged = entry.substr(0, random() % (entry.size() + 1));
    for (int i = random() % 8; i > 0 && !damaged.empty(); --i)
      damaged[random() % damaged.size()] = static_cast<char>(random());
    // The result is ignored, since a damaged entry may still parse; what counts is getting through
    // the reads.
    ParseTerminfo(damaged);
  }
}

TEST(Terminfo, RefusesWhatIsNotAnEntry) {
  EXPECT_FALSE(LoadTerminfo("../../etc/passwd"));
  EXPECT_FALSE(LoadTerminfo(""));
  EXPECT_FALSE(LoadTerminfo("no-such-terminal-here"));
  // The explicit length of 12 is needed because the literal holds zero bytes, at the first of
  // which the string would end. The first case is shorter than the twelve-byte header, and the
  // last stops right after it.
  for (const std::string& bad : {std::string("\x1a\x01"), std::string(12, '\0'),
                                std::string("\x1a\x01\x05\x00\x7f\x7f\x00\x00\x00\x00\x00\x00", 12)})
    EXPECT_FALSE(ParseTerminfo(bad));
}

}  // namespace
}  // namespace host
