// Switch list values as the text REXX programs see.
#pragma once

#include "package/conversions.h"
#include "platform/shell.h"

namespace tl {

// The title's characters before its zero, read only within its field.
inline ShortText TitleText(const SWCNTRL& control) {
  std::size_t n = 0;
  while (n < sizeof(control.szSwtitle) - 1 && control.szSwtitle[n] != '\0') ++n;
  return ShortText(std::string_view(control.szSwtitle, n));
}

// 32-bit handles, counts and fields go back as signed decimal text.
inline ShortText FieldText(uint32_t value) { return IntToText(static_cast<int32_t>(value)); }

}  // namespace tl
