#include "platform/linux/sound/playback.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <thread>

#include "platform/linux/sound/tone.h"

namespace host {
namespace {

using std::chrono::steady_clock;

constexpr unsigned kLatencyMicroseconds = 100000;

// ALSA reports its failures on stderr, which is the user's terminal here; a
// missing device is an expected case with a fallback, not news for the user.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

int MillisecondsUntil(SteadyTime deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1000000));
}

enum class RateChoice { Found, NoDevice, None };

// The rate to open the device at, among those it offers itself: ALSA's own
// resampling is off while choosing, since through it every rate looks offered
// and its converter lets the folded tone through.
RateChoice ChooseRate(const AlsaLibrary& alsa, snd_pcm_t* pcm, uint32_t frequency, unsigned& rate) {
  snd_pcm_hw_params_t* raw = nullptr;
  if (alsa.snd_pcm_hw_params_malloc(&raw) < 0) return RateChoice::NoDevice;
  std::unique_ptr<snd_pcm_hw_params_t, decltype(alsa.snd_pcm_hw_params_free)> params(
      raw, alsa.snd_pcm_hw_params_free);
  if (alsa.snd_pcm_hw_params_any(pcm, raw) < 0 ||
      alsa.snd_pcm_hw_params_set_access(pcm, raw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      alsa.snd_pcm_hw_params_set_format(pcm, raw, SND_PCM_FORMAT_S16) < 0 ||
      alsa.snd_pcm_hw_params_set_channels(pcm, raw, 1) < 0 ||
      alsa.snd_pcm_hw_params_set_rate_resample(pcm, raw, 0) < 0)
    return RateChoice::NoDevice;
  ToneRates rates = RatesFor(frequency);
  unsigned lowest = rates.lowest;
  rate = rates.preferred;
  if (alsa.snd_pcm_hw_params_set_rate_min(pcm, raw, &lowest, nullptr) < 0 ||
      alsa.snd_pcm_hw_params_set_rate_near(pcm, raw, &rate, nullptr) < 0)
    return RateChoice::None;
  return RateChoice::Found;
}

// Writes the whole tone without blocking; answers false when the deadline
// came first (also for a device that was held up until then and would now
// take all of it at once) or the device was lost.
bool Write(const AlsaLibrary& alsa, snd_pcm_t* pcm, Tone& tone, SteadyTime deadline) {
  int16_t chunk[2048];
  while (size_t n = tone.Fill(chunk, std::size(chunk))) {
    if (steady_clock::now() >= deadline) return false;
    const int16_t* at = chunk;
    while (n > 0) {
      snd_pcm_sframes_t put = alsa.snd_pcm_writei(pcm, at, n);
      if (put == -EAGAIN) {
        int left = MillisecondsUntil(deadline);
        if (left == 0) return false;
        put = alsa.snd_pcm_wait(pcm, left);
        if (put >= 0) continue;
      }
      if (put < 0) {
        // Underrun, suspend and signals are recoverable; anything else ends the tone.
        if (alsa.snd_pcm_recover(pcm, static_cast<int>(put), 1) < 0) return false;
        continue;
      }
      at += put;
      n -= static_cast<size_t>(put);
    }
  }
  return true;
}

// Waits until the device has played what it holds, or until the deadline.
void AwaitPlayed(const AlsaLibrary& alsa, snd_pcm_t* pcm, unsigned rate, SteadyTime deadline) {
  // A tone shorter than the buffer has not started the device yet.
  if (alsa.snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) alsa.snd_pcm_start(pcm);
  snd_pcm_sframes_t queued = 0;
  while (alsa.snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING && alsa.snd_pcm_delay(pcm, &queued) >= 0 &&
         queued > 0) {
    auto now = steady_clock::now();
    if (now >= deadline) return;
    auto playing = std::chrono::microseconds(queued * 1000000 / rate) + std::chrono::milliseconds(1);
    std::this_thread::sleep_until(std::min(now + playing, deadline));
  }
}

struct PcmCloser {
  const AlsaLibrary* alsa;
  void operator()(snd_pcm_t* pcm) const { alsa->snd_pcm_close(pcm); }
};

}  // namespace

Playback PlayTone(const AlsaLibrary& alsa, uint32_t frequency, uint32_t duration, SteadyTime deadline) {
  static const bool quiet = alsa.snd_lib_error_set_handler(QuietAlsa) == 0;
  (void)quiet;
  snd_pcm_t* raw = nullptr;
  // A non-blocking open: a busy device must fail, not wait until it is free.
  if (alsa.snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return Playback::NoDevice;
  std::unique_ptr<snd_pcm_t, PcmCloser> pcm(raw, PcmCloser{&alsa});
  unsigned rate = 0;
  switch (ChooseRate(alsa, raw, frequency, rate)) {
    case RateChoice::NoDevice: return Playback::NoDevice;
    case RateChoice::None: return Playback::Inaudible;
    case RateChoice::Found: break;
  }
  if (alsa.snd_pcm_set_params(raw, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 0,
                              kLatencyMicroseconds) < 0)
    return Playback::NoDevice;
  Tone tone(frequency, rate, static_cast<uint64_t>(duration) * rate / 1000);
  if (Write(alsa, raw, tone, deadline)) AwaitPlayed(alsa, raw, rate, deadline);
  // Whatever the deadline cut off is dropped here, not played late.
  alsa.snd_pcm_drop(raw);
  return Playback::Played;
}

}  // namespace host
