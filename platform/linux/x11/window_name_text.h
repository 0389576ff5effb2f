// A window's name as its property holds it, in whichever text type the
// program chose, turned into UTF-8.
//
// Current programs write UTF8_STRING; older ones STRING (Latin-1), and
// Xlib programs (xterm, xmessage, Xaw and Motif ones) COMPOUND_TEXT as
// soon as the name leaves Latin-1: ISO 2022 escape sequences that switch
// between character sets. The sets themselves are decoded by iconv.
#pragma once

#include <string>
#include <string_view>

namespace host {

enum class NameType {
  Utf8,          // UTF8_STRING
  Latin1,        // STRING, and any type we do not know
  CompoundText,  // COMPOUND_TEXT
  CString,       // C_STRING: the portable (ASCII) characters only
};

// The UTF-8 form of `bytes`; what cannot be decoded becomes '?'.
std::string NameTextToUtf8(std::string_view bytes, NameType type);

}  // namespace host
