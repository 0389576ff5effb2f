// A tone on ALSA's default device, played within a deadline.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/linux/sound/alsa_library.h"

namespace host {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class Playback {
  Played,     // played, or as much of it as the deadline let through
  NoDevice,   // no default device, or one that takes no 16-bit mono samples
  Inaudible,  // none of the device's rates can carry the tone
};

// Opens the default device at a rate that carries `frequency` and plays
// `duration` milliseconds of the tone. Writes never wait past `deadline`;
// what is not played by then is dropped, not played late.
Playback PlayTone(const AlsaLibrary& alsa, uint32_t frequency, uint32_t duration, SteadyTime deadline);

}  // namespace host
