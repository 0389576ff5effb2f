// The fatal error report as a small window of its own on the Wayland
// compositor, drawn into shared memory with a built-in font.
#pragma once

#include <string_view>

namespace host {

// Shows `text` under `caption` until Enter is pressed in it, the
// compositor asks it to close, or Ctrl-C, a stop or a hang-up arrives;
// false when no compositor answers.
bool ShowMessageBox(std::string_view text, std::string_view caption);

}  // namespace host
