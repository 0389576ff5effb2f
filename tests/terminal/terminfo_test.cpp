// The compiled terminfo entries read as ncurses reads them.
#include <gtest/gtest.h>
#include <term.h>

#include <string>

#include "platform/linux/terminal/terminfo.h"

namespace host {
namespace {

// tigetstr has two ways to say no: null for a string the entry lacks, and -1 cast to a pointer for
// a name that is not a string capability.
bool HasString(const char* name) {
  char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

TEST(Terminfo, AgreesWithNcurses) {
  for (const char* name : {"xterm", "xterm-256color", "tmux-256color", "screen", "linux", "vt100",
                           "dumb"}) {
    SCOPED_TRACE(name);
    int error = 0;
    // An entry that is not installed is skipped, not failed. Passing `error` makes setupterm
    // return; with a null pointer it would print a message and exit.
    if (setupterm(name, -1, &error) != 0) continue;
    const std::optional<TerminalCaps> caps = LoadTerminfo(name);
    ASSERT_TRUE(caps.has_value());
    EXPECT_EQ(caps->backColorErase, tigetflag("bce") == 1);
    EXPECT_EQ(caps->autoMargin, tigetflag("am") == 1);
    EXPECT_EQ(caps->eatNewline, tigetflag("xenl") == 1);
    // tigetnum gives a negative number when the entry has no colours, where the loader is expected
    // to give 0.
    EXPECT_EQ(caps->colors, std::max(tigetnum("colors"), 0));
    EXPECT_EQ(caps->eraseChars, HasString("ech"));
    EXPECT_EQ(caps->scrollRegion, HasString("csr"));
    EXPECT_EQ(caps->autoMarginSwitch, HasString("smam") && HasString("rmam"));
    EXPECT_EQ(caps->reportsCursor, HasString("u7"));
    del_curterm(cur_term);
  }
}

TEST(Terminfo, RefusesWhatIsNotAnEntry) {
  EXPECT_FALSE(LoadTerminfo("../../etc/passwd"));
  EXPECT_FALSE(LoadTerminfo(""));
  EXPECT_FALSE(LoadTerminfo("no-such-terminal-here"));
  // The explicit length 12 keeps the zero bytes; without it the string would end after its third
  // byte.
  for (const std::string& bad : {std::string("\x1a\x01"), std::string(12, '\0'),
                                std::string("\x1a\x01\x05\x00\x7f\x7f\x00\x00\x00\x00\x00\x00", 12)})
    EXPECT_FALSE(ParseTerminfo(bad));
}

}  // namespace
}  // namespace host
