// DosBeep: the tone on ALSA's default device, returning once it has played.
// Without a usable device the terminal rings its bell and the call still
// takes the tone's time, so a program's rhythm is kept.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <iterator>

#include "platform/control.h"
#include "platform/linux/sound/alsa_library.h"
#include "platform/linux/sound/tone.h"

namespace host {
namespace {

constexpr uint32_t kLowestFrequency = 37;
constexpr uint32_t kHighestFrequency = 32767;
constexpr unsigned kRate = 48000;
constexpr unsigned kLatencyMicroseconds = 100000;

// ALSA reports its failures on stderr, which is the user's terminal here; a
// missing device is an expected case with a fallback, not news for the user.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void RingBell() {
  int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  ssize_t ignored = write(tty, "\a", 1);
  (void)ignored;
  close(tty);
}

// Opens the default playback device for 16-bit mono at kRate, or answers null.
snd_pcm_t* OpenDefaultDevice(const AlsaLibrary& alsa) {
  static const bool quiet = alsa.snd_lib_error_set_handler(QuietAlsa) == 0;
  (void)quiet;
  snd_pcm_t* pcm = nullptr;
  // A non-blocking open: a busy device must fail, not wait until it is free.
  if (alsa.snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (alsa.snd_pcm_nonblock(pcm, 0) < 0 ||
      alsa.snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         kLatencyMicroseconds) < 0) {
    alsa.snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// Plays the whole tone; answers the milliseconds it could not play.
uint64_t Play(const AlsaLibrary& alsa, snd_pcm_t* pcm, Tone& tone) {
  int16_t chunk[2048];
  while (size_t n = tone.Fill(chunk, std::size(chunk))) {
    const int16_t* at = chunk;
    while (n > 0) {
      snd_pcm_sframes_t put = alsa.snd_pcm_writei(pcm, at, n);
      if (put < 0) {
        // Underrun, suspend and signals are recoverable; anything else ends the tone.
        if (alsa.snd_pcm_recover(pcm, static_cast<int>(put), 1) < 0) return (n + tone.Left()) * 1000 / kRate;
        continue;
      }
      at += put;
      n -= static_cast<size_t>(put);
    }
  }
  while (alsa.snd_pcm_drain(pcm) == -EINTR) {
  }
  return 0;
}

}  // namespace
}  // namespace host

uint32_t DosBeep(uint32_t frequency, uint32_t duration) {
  if (frequency < host::kLowestFrequency || frequency > host::kHighestFrequency)
    return ERROR_INVALID_FREQUENCY;
  if (duration == 0) return NO_ERROR;
  const host::AlsaLibrary* alsa = host::Alsa();
  snd_pcm_t* pcm = alsa ? host::OpenDefaultDevice(*alsa) : nullptr;
  if (pcm == nullptr) {
    host::RingBell();
    return DosSleep(duration);
  }
  host::Tone tone(frequency, host::kRate, static_cast<uint64_t>(duration) * host::kRate / 1000);
  uint64_t unplayed = host::Play(*alsa, pcm, tone);
  alsa->snd_pcm_close(pcm);
  // A device lost mid-tone: wait out the rest.
  if (unplayed > 0) DosSleep(static_cast<uint32_t>(unplayed));
  return NO_ERROR;
}
