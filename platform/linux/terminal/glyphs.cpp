#include "platform/linux/terminal/glyphs.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/codepage/cp866.h"

namespace host {

namespace {

bool SameCodeset(std::string_view a, std::string_view b) {
  auto fold = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != '-' && c != '_') out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return out;
  };
  return fold(a) == fold(b);
}

// The VT100 line-drawing letter that stands for a character, or 0. Double
// and mixed lines become the single ones: the set has no others.
char LineDrawingLetter(char32_t c) {
  struct Arms {
    char32_t from, to;
    char letter;
  };
  // Box drawing by the arms it has; ranges of U+2500.. that share them.
  static constexpr Arms kTable[] = {
      {0x2500, 0x2500, 'q'}, {0x2550, 0x2550, 'q'},  // horizontal
      {0x2502, 0x2502, 'x'}, {0x2551, 0x2551, 'x'},  // vertical
      {0x250C, 0x250C, 'l'}, {0x2552, 0x2554, 'l'},  // down and right
      {0x2510, 0x2510, 'k'}, {0x2555, 0x2557, 'k'},  // down and left
      {0x2514, 0x2514, 'm'}, {0x2558, 0x255A, 'm'},  // up and right
      {0x2518, 0x2518, 'j'}, {0x255B, 0x255D, 'j'},  // up and left
      {0x251C, 0x251C, 't'}, {0x255E, 0x2560, 't'},  // vertical and right
      {0x2524, 0x2524, 'u'}, {0x2561, 0x2563, 'u'},  // vertical and left
      {0x252C, 0x252C, 'w'}, {0x2564, 0x2566, 'w'},  // down and horizontal
      {0x2534, 0x2534, 'v'}, {0x2567, 0x2569, 'v'},  // up and horizontal
      {0x253C, 0x253C, 'n'}, {0x256A, 0x256C, 'n'},  // vertical and horizontal
      {0x2591, 0x2593, 'a'},                         // shades: the checker board
      {0x2588, 0x2588, '0'}, {0x25A0, 0x25A0, '0'},  // full block, black square
      {0x2191, 0x2191, '-'}, {0x2193, 0x2193, '.'},  // arrows
      {0x2190, 0x2190, ','}, {0x2192, 0x2192, '+'},
      {0x00B0, 0x00B0, 'f'}, {0x00B1, 0x00B1, 'g'},  // degree, plus-minus
      {0x00B7, 0x00B7, '~'}, {0x2219, 0x2219, '~'}, {0x2022, 0x2022, '~'},  // bullets
      {0x2666, 0x2666, '`'},                         // diamond
  };
  for (const Arms& a : kTable)
    if (c >= a.from && c <= a.to) return a.letter;
  return 0;
}

// What stands for a character that neither the locale nor the line-drawing
// set has: the box's own shape in ASCII, else a question mark.
char Substitute(char32_t c) {
  switch (LineDrawingLetter(c)) {
    case 'q': return '-';
    case 'x': return '|';
    case 'l': case 'k': case 'm': case 'j': case 't': case 'u': case 'w': case 'v': case 'n':
      return '+';
    case 'a': case '0': return '#';
    case '-': return '^';
    case '.': return 'v';
    case ',': return '<';
    case '+': return '>';
    case 'f': return 'o';
    case '~': return '.';
    case '`': return '*';
    default: break;
  }
  if (c >= 0x2580 && c <= 0x259F) return '#';  // half blocks
  return '?';
}

// Safe on a terminal that is not in UTF-8 mode: printable ASCII, or a
// byte of the upper half outside C1 (0x80-0x9F, read as CSI, OSC, DCS).
bool Printable(uint8_t b) { return (b >= 0x20 && b < 0x7F) || b >= 0xA0; }

// The character in the locale's single-byte character set, or empty.
std::string Encode(iconv_t cd, char32_t c) {
  std::string utf8;
  AppendUtf8(utf8, c);
  char in[8], out[8];
  std::memcpy(in, utf8.data(), utf8.size());
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = utf8.size(), outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
    return {};
  const size_t n = sizeof out - outLeft;
  // One byte, one cell: multi-byte sets may draw a character two cells wide.
  if (n != 1 || !Printable(static_cast<uint8_t>(out[0]))) return {};
  return std::string(out, 1);
}

}  // namespace

GlyphTable::GlyphTable(std::string_view codeset, std::string_view acsChars)
    : utf8_(SameCodeset(codeset, "UTF-8")) {
  if (utf8_) {
    for (int b = 0; b < 256; ++b)
      AppendUtf8(glyphs_[b].bytes, Cp866Glyph(static_cast<uint8_t>(b)));
    FindSingles();
    return;
  }
  char lineDrawing[128] = {};  // VT100 letter -> the terminal's byte
  for (size_t i = 0; i + 1 < acsChars.size(); i += 2) {
    const auto letter = static_cast<uint8_t>(acsChars[i]);
    const auto shown = static_cast<uint8_t>(acsChars[i + 1]);
    if (letter < 128 && shown >= 0x20 && shown < 0x7F)
      lineDrawing[letter] = static_cast<char>(shown);
  }
  const iconv_t cd = iconv_open(std::string(codeset).c_str(), "UTF-8");
  for (int b = 0; b < 256; ++b) {
    const char32_t c = Cp866Glyph(static_cast<uint8_t>(b));
    Glyph& glyph = glyphs_[b];
    if (c < 0x7F) {
      glyph.bytes = std::string(1, static_cast<char>(c));
      continue;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) glyph.bytes = Encode(cd, c);
    if (!glyph.bytes.empty()) continue;
    const char letter = LineDrawingLetter(c);
    if (letter != 0 && lineDrawing[static_cast<uint8_t>(letter)] != 0) {
      glyph.bytes = std::string(1, lineDrawing[static_cast<uint8_t>(letter)]);
      glyph.lineDrawing = true;
    } else {
      glyph.bytes = std::string(1, Substitute(c));
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  FindSingles();
}

void GlyphTable::FindSingles() {
  for (int b = 0; b < 256; ++b) {
    const Glyph& glyph = glyphs_[b];
    single_[b] = glyph.bytes.size() == 1 && !glyph.lineDrawing ? glyph.bytes[0] : '\0';
  }
}

std::string LocaleCodeset() {
  const locale_t own = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (own == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  std::string codeset = nl_langinfo_l(CODESET, own);
  freelocale(own);
  return codeset;
}

}  // namespace host
