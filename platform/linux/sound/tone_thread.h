// A tone played on a thread of its own. A sound server answers ALSA's calls
// when it pleases: one that is stopped holds the call that opens, starts or
// stops its stream for as long as it stays stopped. The caller waits for the
// thread only until its own deadline; a thread left behind ends by itself
// once the server answers, dropping what was not played in time.
#pragma once

#include <optional>

#include "platform/linux/sound/playback.h"

namespace host {

// Plays the tone (PlayTone, within `playDeadline`) on a thread and waits for
// it until `waitUntil`. Answers how it went; nothing when the thread still
// runs then, or when a thread left behind by an earlier call still runs (the
// tone is not played: the server has not answered that one yet).
std::optional<Playback> PlayOnThread(const AlsaLibrary& alsa, uint32_t frequency, uint32_t duration,
                                     SteadyTime playDeadline, SteadyTime waitUntil);

}  // namespace host
