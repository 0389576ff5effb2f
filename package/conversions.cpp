#include "package/conversions.h"

#include <cstring>

namespace tl {

ShortText ArgText(const char* chars) {
  ShortText text;
  if (chars == nullptr) return text;
  // memchr stops at the first match, so it reads no further than the end.
  const void* end = std::memchr(chars, '\0', ShortText::capacity);
  const std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - chars)
                            : ShortText::capacity;
  text.length = static_cast<uint8_t>(n);
  std::memcpy(text.chars, chars, n);
  return text;
}

void TextToChars(const ShortText& text, char* buffer) {
  // Results are a few characters long: a plain loop beats a call to memcpy.
  for (std::size_t i = 0; i < text.length; ++i) buffer[i] = text.chars[i];
  buffer[text.length] = '\0';
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads blanks, an optional sign, then `$` hex digits or decimal digits
// running to the end of the text. False when the text is not a number.
bool ReadNumber(std::string_view s, uint32_t& out) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size()) return false;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    if (++i == s.size()) return false;
  }
  uint64_t value = 0;
  if (s[i] == '$') {
    if (++i == s.size()) return false;
    for (; i < s.size(); ++i) {
      int d = HexDigit(s[i]);
      if (d < 0) return false;
      value = value * 16 + static_cast<uint64_t>(d);
      if (value > 0xFFFFFFFFu) return false;
    }
  } else {
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      value = value * 10 + static_cast<uint64_t>(s[i] - '0');
      if (value > 2147483647u) return false;
    }
  }
  uint32_t bits = static_cast<uint32_t>(value);
  out = negative ? 0u - bits : bits;
  return true;
}

}  // namespace

int32_t TextToInt(const ShortText& text) {
  uint32_t bits = 0;
  if (!ReadNumber(text.view(), bits)) return 0;
  return static_cast<int32_t>(bits);
}

uint8_t TextToByte(const ShortText& text) {
  return static_cast<uint8_t>(static_cast<uint32_t>(TextToInt(text)) & 0xFF);
}

ShortText IntToText(int32_t value) {
  char digits[11];
  std::size_t n = 0;
  // The magnitude in 32 unsigned bits, so that the most negative value has one.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  ShortText text;
  if (value < 0) text.chars[text.length++] = '-';
  while (n > 0) text.chars[text.length++] = digits[--n];
  return text;
}

char UpperChar(char c) {
  auto code = static_cast<uint8_t>(c);
  if (code >= 97 && code <= 122) code -= 32;        // a..z
  else if (code >= 160 && code <= 175) code -= 32;  // first sixteen Cyrillic small letters
  else if (code >= 224 && code <= 239) code -= 80;  // last sixteen
  else if (code == 241) code = 240;                 // io
  return static_cast<char>(code);
}

ShortText UpperText(const ShortText& text) {
  ShortText upper;
  upper.length = text.length;
  for (std::size_t i = 0; i < text.length; ++i) upper.chars[i] = UpperChar(text.chars[i]);
  return upper;
}

int TextPos(const ShortText& sought, const ShortText& searched) {
  if (sought.length == 0 || sought.length > searched.length) return 0;
  std::size_t found = searched.view().find(sought.view());
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

}  // namespace tl
