/*
 * Converts text between CP866 and UTF-8 through one 256-entry glyph table. Towards UTF-8, each
 * byte indexes the table and its glyph is encoded. The way back decodes with NextUtf8 and searches
 * the same table for the byte.
 */
#include "platform/linux/codepage/cp866.h"

#include "platform/linux/codepage/utf8.h"

namespace host {

namespace {

constexpr char32_t kGlyphs[256] = {
#include "platform/linux/codepage/cp866_table.inc"
};

uint8_t FromUnicode(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  // The lowest matching byte wins. Byte 0 is never an answer here, so only U+0000 itself yields a
  // zero byte.
  for (int b = 0; b < 256; ++b)
    if (kGlyphs[b] == c && b != 0) return static_cast<uint8_t>(b);
  return '?';
}

}  // namespace

char32_t Cp866Glyph(uint8_t byte) { return kGlyphs[byte]; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Six bits go in each trailing byte: U+2500 becomes E2 94 80.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp866ToUtf8(std::string_view cp866) {
  std::string out;
  // Three bytes hold any character below U+10000.
  out.reserve(cp866.size() * 3);
  for (char b : cp866) AppendUtf8(out, kGlyphs[static_cast<uint8_t>(b)]);
  return out;
}

std::string Utf8ToCp866(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c = NextUtf8(utf8, at);
    out += c == kBadUtf8 ? '?' : static_cast<char>(FromUnicode(c));
  }
  return out;
}

}  // namespace host
