/*
 * Decodes UTF-8 one character at a time and repairs text with that decoder. ValidUtf8 lets
 * NextUtf8 move its position, then copies the bytes passed over or puts U+FFFD in their place.
 */
#include "platform/linux/codepage/utf8.h"

#include "platform/linux/codepage/cp866.h"

namespace host {

// `at` must be below the text's size. It passes the lead byte at once and the rest only on
// success, so decoding resumes right after a bad lead.
char32_t NextUtf8(std::string_view text, std::size_t& at) {
  auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  int extra = (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 0;
  if (extra == 0 || at + static_cast<std::size_t>(extra) > text.size()) return kBadUtf8;
  // Drops the length bits: for E2, `extra` is 2 and the mask 0x0F leaves 2.
  char32_t c = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return kBadUtf8;
    c = (c << 6) | (next & 0x3F);
  }
  // The shortest form only, and no UTF-16 surrogate.
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kBadUtf8;
  at += static_cast<std::size_t>(extra);
  return c;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t start = at;
    char32_t c = NextUtf8(text, at);
    if (c == kBadUtf8) AppendUtf8(out, 0xFFFD);
    else out.append(text.substr(start, at - start));
  }
  return out;
}

}  // namespace host
