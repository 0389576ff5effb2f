// Reads a terminal's capabilities from its compiled terminfo entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/terminal/terminal_caps.h"

namespace host {

// Parses a compiled entry (term(5), 16- or 32-bit numbers).
std::optional<TerminalCaps> ParseTerminfo(std::string_view entry);
// The entry for `name`, searched where ncurses searches: $TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS, then the system directories.
std::optional<TerminalCaps> LoadTerminfo(const std::string& name);

}  // namespace host
