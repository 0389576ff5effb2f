// How each code page 866 byte reaches a terminal in the locale's character
// set: UTF-8 where the locale is UTF-8; elsewhere the locale's own
// character, the terminal's line-drawing set, or a visible substitute, as
// ncurses does. No byte that a terminal could read as a control (C0, DEL,
// C1) is ever part of a glyph.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct Glyph {
  std::string bytes;       // what to send for the cell
  bool lineDrawing = false;  // ...while the line-drawing set is in use
};

class GlyphTable {
 public:
  // `codeset` as nl_langinfo(CODESET) names it; `acsChars` the terminal's
  // acsc pairs, empty where it has no line-drawing set.
  GlyphTable(std::string_view codeset, std::string_view acsChars);

  const Glyph& For(uint8_t byte) const { return glyphs_[byte]; }
  // The one byte the glyph is, outside the line-drawing set; 0 for the
  // others. Runs of text are mostly such bytes.
  char Single(uint8_t byte) const { return single_[byte]; }
  bool Utf8() const { return utf8_; }

 private:
  void FindSingles();

  std::array<Glyph, 256> glyphs_;
  std::array<char, 256> single_{};
  bool utf8_;
};

// The character set of the locale the environment names (LC_ALL, LC_CTYPE,
// LANG), without changing the process's own locale; "ANSI_X3.4-1968" where
// that locale is not installed, as for a program that calls setlocale.
std::string LocaleCodeset();

}  // namespace host
