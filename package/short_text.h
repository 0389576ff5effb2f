// The package's one text type: 0 to 255 single-byte characters, counted,
// never allocated, never zero-terminated.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace tl {

struct ShortText {
  static constexpr std::size_t capacity = 255;

  uint8_t length = 0;
  char chars[capacity];

  ShortText() = default;
  // Keeps at most the first 255 characters.
  constexpr ShortText(std::string_view text)
      : length(static_cast<uint8_t>(text.size() < capacity ? text.size() : capacity)), chars{} {
    std::copy_n(text.data(), length, chars);
  }
  constexpr ShortText(const char* text) : ShortText(std::string_view(text)) {}
  std::string_view view() const { return {chars, length}; }
};
static_assert(sizeof(ShortText) == 256);

}  // namespace tl
