// Code page 866 and Unicode: the screen's drawing of each byte, and text
// conversion between CP866 and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The character the PC screen shows for `byte` (0 is a blank, 1-31 and 127
// the screen's symbols).
char32_t Cp866Glyph(uint8_t byte);
// Appends the UTF-8 form of `c`.
void AppendUtf8(std::string& out, char32_t c);
// Each byte as its screen character in UTF-8.
std::string Cp866ToUtf8(std::string_view cp866);
// Each UTF-8 character as its CP866 byte: ASCII as itself, the screen's
// symbols as bytes 1-31 and 127, '?' for what CP866 lacks or bad UTF-8.
std::string Utf8ToCp866(std::string_view utf8);

}  // namespace host
