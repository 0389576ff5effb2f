// The title of the terminal the process runs in (its /dev/tty), set by the
// terminal's own title sequence: for a window the desktop names after the
// terminal's title, the one thing of it the program can change, and the
// one way to tell which of a terminal server's windows is its own.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Sets the terminal's title; false without a terminal.
bool WriteTerminalTitle(std::string_view utf8);

// A title no other window has: the process and a moment of its clock.
std::string MarkerTitle();

// Gives the terminal `marker` as its title, saving its own where the
// terminal keeps a stack of titles; false without a terminal.
bool PushTerminalTitle(std::string_view marker);

// Gives the terminal back the title saved, and `old` (UTF-8) where it keeps
// no stack; `old` empty when it is not known.
void PopTerminalTitle(std::string_view old);

}  // namespace host
