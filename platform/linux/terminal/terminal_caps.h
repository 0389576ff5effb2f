// What a terminal can do, as far as drawing the screen needs to know.
#pragma once

#include <string>

namespace host {

// How a terminal shows the bright half of the sixteen colours when its
// entry's `setaf`/`setab` stop at eight.
enum class BrightColors {
  kCodes,  // SGR 90-97 and 100-107, as xterm, rxvt and their kin do
  kMixed,  // 90-97 for the text; a bright background only as blink (the
           // Linux console: its framebuffer shows blink as a bright background)
  kBold,   // bold text only; backgrounds stay dark
};

struct TerminalCaps {
  bool backColorErase = false;  // erasing fills with the current background
  int colors = 8;               // what setaf/setab cover; 0: no colours at all
  BrightColors bright = BrightColors::kCodes;  // for colors < 16
  bool bold = true, reverse = true, blink = true;  // SGR 1, 7, 5 where there are no colours
  bool cursorAddress = true;    // cup: else text goes out plain, in order
  bool cursorReport = true;     // u7: the terminal can say where its cursor is
  bool autoMargin = true;       // a character in the last column wraps...
  bool eatNewline = true;       // ...only when the next one comes (pending wrap)
  bool autoMarginSwitch = false;  // DECAWM can turn the wrap off and on
  bool eraseChars = false;        // ECH erases n cells without moving
  bool scrollRegion = true;       // DECSTBM
  bool newlineReturns = true;     // the tty turns LF into CR LF (OPOST, ONLCR)
  // NEL (ESC E), where the entry's nel is that: a return and a line feed,
  // scrolling at the bottom, that the tty passes on as text. Its LF costs
  // the tty a second write into the terminal, ESC E does not.
  bool nextLine = false;
  // The line-drawing set: acsc pairs (VT100 letter, the terminal's byte),
  // and the strings that enable, enter and leave it.
  std::string acsChars, enableAcs, enterAcs, exitAcs;
  std::string codeset = "UTF-8";  // the locale's character set (nl_langinfo)
};

}  // namespace host
