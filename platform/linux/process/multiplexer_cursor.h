// Where the cursor is, as the terminal multiplexer that a program runs in
// (tmux, GNU screen) has it: asked of the multiplexer itself, not of the
// terminal, so that no key typed meanwhile is at risk and no answer can
// reach the program's input.
#pragma once

#include <sys/types.h>

namespace host {

// The cursor (zero-based) of the multiplexer's window this process runs in:
// a tmux pane on the terminal `device` (0: not known), else a screen window
// whose program started this process's session. False outside a multiplexer, or where it does not
// answer.
bool MultiplexerCursor(dev_t device, int& row, int& col);

}  // namespace host
