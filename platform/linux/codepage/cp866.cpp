/*
 * Converts between CP866 bytes and UTF-8 through one 256-entry glyph table. Bytes become
 * characters by indexing it, and characters become bytes by searching it. UTF-8 input is decoded
 * here to a code point first, and whatever cannot be decoded or found turns into '?', so
 * conversion never fails.
 */
#include "platform/linux/codepage/cp866.h"

namespace host {

namespace {

constexpr char32_t kGlyphs[256] = {
#include "platform/linux/codepage/cp866_table.inc"
};

// The lowest matching byte wins. Byte 0 is skipped, so only U+0000 itself, caught by the ASCII
// test, gives a NUL.
uint8_t FromUnicode(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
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
  out.reserve(cp866.size() * 3);
  for (char b : cp866) AppendUtf8(out, kGlyphs[static_cast<uint8_t>(b)]);
  return out;
}

std::string Utf8ToCp866(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<uint8_t>(utf8[i]);
    // Continuation bytes the lead calls for: 0xD0 >> 5 is 6, so one follows. A stray continuation
    // byte or a lead from 0xF8 up gives -1.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size()) {
      out += '?';
      ++i;
      continue;
    }
    // The mask keeps the lead's payload bits: for D0 96, 0xD0 & 0x1F is 0x10, and the loop makes
    // it 0x416.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (next & 0x3F);
    }
    // Only the lead is skipped, so a good character after it survives: D0 41 gives "?A".
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    out += static_cast<char>(FromUnicode(c));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace host
