#include "platform/linux/sound/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {

namespace {
constexpr double kLevel = 0.25 * 32767;  // a quarter of full scale: audible, not startling
constexpr uint64_t kUsualRate = 48000;
}

ToneRates RatesFor(uint32_t frequency) {
  uint64_t lowest = (uint64_t{frequency} * 20 + 8) / 9;  // frequency / 0.45, rounded up
  uint64_t preferred = std::max<uint64_t>(1, (lowest + kUsualRate - 1) / kUsualRate) * kUsualRate;
  return {static_cast<uint32_t>(lowest), static_cast<uint32_t>(preferred)};
}

Tone::Tone(uint32_t frequency, uint32_t rate, uint64_t frames)
    : step_(static_cast<double>(frequency) / rate),
      frames_(frames),
      ramp_(std::min<uint64_t>(rate / 200, frames / 2)) {}

size_t Tone::Fill(int16_t* out, size_t room) {
  size_t n = static_cast<size_t>(std::min<uint64_t>(room, Left()));
  for (size_t i = 0; i < n; ++i, ++done_) {
    // The phase from the sample index itself: no drift over a long tone.
    double turns = std::fmod(static_cast<double>(done_) * step_, 1.0);
    double gain = 1.0;
    uint64_t edge = std::min(done_, frames_ - 1 - done_);
    if (edge < ramp_) gain = static_cast<double>(edge) / static_cast<double>(ramp_);
    out[i] = static_cast<int16_t>(std::lround(kLevel * gain * std::sin(2 * std::numbers::pi * turns)));
  }
  return n;
}

}  // namespace host
