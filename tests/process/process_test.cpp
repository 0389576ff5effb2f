/*
 * Checks process calls by effects seen from outside them: ids against the kernel's answers,
 * DosExit through a forked child's status and pipe, DosWrite through what arrives at a pipe's
 * other end. The last test feeds MultiplexerCursor bad TMUX values, and changes this process's
 * environment while it runs.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/control.h"
#include "platform/linux/process/multiplexer_cursor.h"

namespace {

// Each thread sees its own kernel thread id; the process block is the process's.
TEST(DosGetInfoBlocks, ThreadAndProcessIds) {
  TIB* tib = nullptr;
  PIB* pib = nullptr;
  ASSERT_EQ(DosGetInfoBlocks(&tib, &pib), NO_ERROR);
  EXPECT_EQ(tib->tib_ordinal, static_cast<uint32_t>(gettid()));
  EXPECT_EQ(pib->pib_ulpid, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(pib->pib_ulppid, static_cast<uint32_t>(getppid()));
  uint32_t other = 0;
  std::thread([&] {
    TIB* mine = nullptr;
    DosGetInfoBlocks(&mine, nullptr);
    // The join below makes this plain variable safe to read afterwards.
    other = mine->tib_ordinal;
  }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, tib->tib_ordinal);
  EXPECT_EQ(tib->tib_ordinal, static_cast<uint32_t>(gettid())) << "another thread overwrote this one's block";
}

// Ends the process with the status at once: output the interpreter still
// holds in its stdio buffers is not written.
TEST(DosExit, EndsTheProcessWithTheStatusAndFlushesNothing) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    // With no newline and few characters, the text stays in the stdio buffer, so only a flush at
    // exit could send it.
    std::printf("still buffered");
    DosExit(EXIT_PROCESS, 203);
  }
  // While the parent holds a write end, the read below would never see end of file, and a silent
  // child would leave it blocked.
  close(out[1]);
  char buffer[64];
  ssize_t got = read(out[0], buffer, sizeof buffer);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 203);
  EXPECT_EQ(got, 0);
}

TEST(DosWrite, WritesEveryByteAndCountsThem) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string text = "Runtime error 203 at 00000000 TID=1.\r\n";
  uint32_t written = 0;
  EXPECT_EQ(DosWrite(static_cast<uint32_t>(ends[1]), text.data(), static_cast<uint32_t>(text.size()), &written),
            NO_ERROR);
  EXPECT_EQ(written, text.size());
  close(ends[1]);
  char buffer[128];
  ssize_t got = read(ends[0], buffer, sizeof buffer);
  close(ends[0]);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), text);
}

TEST(DosWrite, ClosedHandleFailsWithNothingWritten) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  close(ends[1]);
  // Starts nonzero so that the zero expected below must come from the call.
  uint32_t written = 99;
  EXPECT_NE(DosWrite(static_cast<uint32_t>(ends[1]), "x", 1, &written), NO_ERROR);
  EXPECT_EQ(written, 0u);
}

}  // namespace

// TMUX comes from the environment, as anything may have set it: one that
// is not "socket,pid,session" means no tmux, never a crash.
TEST(MultiplexerCursor, MalformedTmuxVariablesAnswerNoMultiplexer) {
  const char* saved[] = {std::getenv("TMUX"), std::getenv("TMUX_PANE"), std::getenv("STY")};
  // Copies the values, since changing the environment may invalidate getenv's pointers; afterwards
  // the pointers serve only as a null test.
  const std::string kept[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
  // With STY gone and a well-formed pane, TMUX is the only malformed input.
  unsetenv("STY");
  setenv("TMUX_PANE", "%0", 1);
  for (const char* tmux : {"", "no-comma-at-all", ",", ",,"}) {
    setenv("TMUX", tmux, 1);
    int row = -1, col = -1;
    EXPECT_FALSE(host::MultiplexerCursor(0, row, col)) << "TMUX=" << tmux;
  }
  const char* names[] = {"TMUX", "TMUX_PANE", "STY"};
  // A variable that was unset is removed again, not left as an empty string.
  for (int k = 0; k < 3; ++k)
    if (saved[k]) setenv(names[k], kept[k].c_str(), 1); else unsetenv(names[k]);
}
