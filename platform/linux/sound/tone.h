// A sine tone as 16-bit mono samples, made piece by piece so that a tone of
// any length needs only a small buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The sample rates that can carry a tone. A rate carries tones up to 0.45 of
// itself: above half the rate a tone folds back into a wrong, lower one, and
// the margin keeps the fades' spread and the device's output filter clear of
// that edge. `preferred` is a multiple of 48 kHz, the rate devices run at.
struct ToneRates {
  uint32_t lowest;
  uint32_t preferred;
};
ToneRates RatesFor(uint32_t frequency);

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
