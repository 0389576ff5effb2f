// What a terminal can do, as far as drawing the screen needs to know.
#pragma once

namespace host {

struct TerminalCaps {
  bool backColorErase = false;  // erasing fills with the current background
  int colors = 8;               // 16 or more: the bright colours 90-97, 100-107
  bool autoMargin = true;       // a character in the last column wraps...
  bool eatNewline = true;       // ...only when the next one comes (pending wrap)
  bool autoMarginSwitch = false;  // DECAWM can turn the wrap off and on
  bool eraseChars = false;        // ECH erases n cells without moving
  bool scrollRegion = true;       // DECSTBM
  bool newlineReturns = true;     // the tty turns LF into CR LF (OPOST, ONLCR)
  bool reportsCursor = false;     // answers where its cursor is (u7)
};

}  // namespace host
