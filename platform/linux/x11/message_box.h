// A small modal box on the X display: the text, drawn with a core font, and
// an OK button. It stays until the user presses the button or Enter, or
// closes it through the window manager, or Ctrl-C, a stop or a hang-up
// arrives.
#pragma once

#include <xcb/xcb.h>

#include <string_view>

namespace host {

// Text and title are in code page 866; '\n' breaks lines. False when the
// box could not be shown, or the display went away or a halting signal
// came while it was up.
bool ShowMessageBox(xcb_connection_t* connection, int screenNumber, std::string_view text,
                    std::string_view title, bool errorIcon);

}  // namespace host
