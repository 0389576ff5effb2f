// A sine tone as 16-bit mono samples, made piece by piece so that a tone of
// any length needs only a small buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class Tone {
 public:
  Tone(uint32_t frequency, uint32_t rate, uint64_t frames);
  // Writes the next samples, at most `room`; answers how many (0 at the end).
  size_t Fill(int16_t* out, size_t room);
  uint64_t Left() const { return frames_ - done_; }

 private:
  double step_;     // phase advance per sample, in turns
  uint64_t frames_;
  uint64_t done_ = 0;
  uint64_t ramp_;   // samples of fade at each end, so the tone starts and stops without a click
};

}  // namespace host
