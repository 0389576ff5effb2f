#include "platform/linux/x11/window_title.h"

#include <string>

#include "platform/linux/codepage/cp866.h"

namespace host {

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

void SetWindowTitle(xcb_connection_t* connection, xcb_window_t window, std::string_view cp866,
                    TitleAtoms atoms) {
  std::string utf8 = Cp866ToUtf8(cp866);
  auto length = static_cast<uint32_t>(utf8.size());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.netWmName, atoms.utf8String, 8,
                      length, utf8.data());
  // WM_NAME of type STRING is Latin-1; a title beyond ASCII goes as UTF-8,
  // which is what current programs write and tools read.
  xcb_atom_t type = IsAscii(utf8) ? xcb_atom_t{XCB_ATOM_STRING} : atoms.utf8String;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, type, 8, length,
                      utf8.data());
}

}  // namespace host
