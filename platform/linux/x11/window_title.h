// Naming a window: the title both ways window managers read it.
#pragma once

#include <xcb/xcb.h>

#include <string_view>

namespace host {

struct TitleAtoms {
  xcb_atom_t netWmName, utf8String;
};

// Sets _NET_WM_NAME and WM_NAME from text in code page 866.
void SetWindowTitle(xcb_connection_t* connection, xcb_window_t window, std::string_view cp866,
                    TitleAtoms atoms);

}  // namespace host
