// Console operations behind the control functions.
#pragma once

#include <cstdint>

namespace tl {

// Bits 0-3 become c modulo 16; colours from 16 up also set bit 7.
void SetForeground(uint8_t c);
// Bits 4-6 become c modulo 8; the foreground and bit 7 stay.
void SetBackground(uint8_t c);
// 1-based window coordinates; a position outside the window leaves the cursor.
void MoveCursor(uint8_t x, uint8_t y);
void ClearWindow();
void ClearLineEnd();

}  // namespace tl
