// Reading UTF-8 strictly: what the desktop's texts (titles, JSON) must be,
// and what a program's title often is not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// What no well-formed character decodes to.
constexpr char32_t kBadUtf8 = 0xFFFFFFFF;

// The character that starts at `at`, moving `at` past it; a byte that
// starts no well-formed character (a stray continuation, an overlong form,
// a surrogate, beyond U+10FFFF, cut short) answers kBadUtf8 and is passed
// alone.
char32_t NextUtf8(std::string_view text, std::size_t& at);

// `text` with each byte that starts no well-formed character replaced by
// U+FFFD; well-formed text comes back unchanged.
std::string ValidUtf8(std::string_view text);

}  // namespace host
