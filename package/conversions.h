// Text and number conversions shared by every function: pure, no state,
// no allocation, no errors (a number that cannot be read is 0).
#pragma once

#include <cstdint>

#include "package/short_text.h"

namespace tl {

// The characters before the first zero byte, at most 255. A null pointer
// (an omitted argument) reads as the empty text.
ShortText ArgText(const char* chars);
// Writes exactly length + 1 bytes: the characters and a zero byte.
void TextToChars(const ShortText& text, char* buffer);
int32_t TextToInt(const ShortText& text);
uint8_t TextToByte(const ShortText& text);
ShortText IntToText(int32_t value);
// Upper case by the code page 866 rule: Latin and Cyrillic letters.
char UpperChar(char c);
ShortText UpperText(const ShortText& text);
// 1-based position of the leftmost occurrence of `sought` in `searched`;
// 0 when there is none or `sought` is empty.
int TextPos(const ShortText& sought, const ShortText& searched);

}  // namespace tl
