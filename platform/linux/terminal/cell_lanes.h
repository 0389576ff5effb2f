// Cells eight at a time, in the lanes of one 16-byte vector (the
// compiler's vector extension: SSE2 on amd64, NEON on arm64, plain code
// elsewhere). A cell lies in memory as its character and then its
// attribute, so on a little-endian machine a lane is ch | attr << 8.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/linux/terminal/screen_model.h"

namespace host {

inline constexpr bool kCellLanes = std::endian::native == std::endian::little && sizeof(Cell) == 2;

using CellLanes = uint16_t __attribute__((vector_size(16)));
using ByteLanes = uint8_t __attribute__((vector_size(8)));

// Writes `n` cells of `chars` in `attr`.
inline void FillWithText(Cell* at, const uint8_t* chars, int n, uint8_t attr) {
  int i = 0;
  if constexpr (kCellLanes) {
    const CellLanes attrs = static_cast<uint16_t>(attr << 8) + CellLanes{};
    for (; i + 8 <= n; i += 8) {
      ByteLanes eight;
      std::memcpy(&eight, chars + i, 8);
      const CellLanes cells = __builtin_convertvector(eight, CellLanes) | attrs;
      std::memcpy(static_cast<void*>(at + i), &cells, 16);
    }
  }
  for (; i < n; ++i) at[i] = Cell{chars[i], attr};
}

// Copies the characters of the leading cells that are printable ASCII in
// `attr` into `out`; answers how many.
inline int PrintableAsciiRun(const Cell* cells, int most, uint8_t attr, char* out) {
  int n = 0;
  if constexpr (kCellLanes) {
    for (; n + 8 <= most; n += 8) {
      CellLanes eight;
      std::memcpy(&eight, static_cast<const void*>(cells + n), 16);
      const CellLanes chars = eight & 0xFF;
      const auto other = (eight >> 8 != attr) | (chars < 0x20) | (chars > 0x7E);
      uint64_t halves[2];
      std::memcpy(halves, &other, 16);
      if ((halves[0] | halves[1]) != 0) break;
      const ByteLanes bytes = __builtin_convertvector(chars, ByteLanes);
      std::memcpy(out + n, &bytes, 8);
    }
  }
  for (; n < most; ++n) {
    const Cell cell = cells[n];
    if (cell.attr != attr || cell.ch < 0x20 || cell.ch > 0x7E) break;
    out[n] = static_cast<char>(cell.ch);
  }
  return n;
}

}  // namespace host
