// DosBeep: the tone on ALSA's default device. The call lasts the tone's
// duration, and at most a quarter of a second more whatever the device does.
// Without a usable device the terminal rings its bell, and a tone no rate of
// the device can carry is silent; either way the call still takes the tone's
// time, so a program's rhythm is kept.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/control.h"
#include "platform/linux/process/own_writes.h"
#include "platform/linux/sound/alsa_library.h"
#include "platform/linux/sound/tone_thread.h"

namespace host {
namespace {

constexpr uint32_t kLowestFrequency = 37;
constexpr uint32_t kHighestFrequency = 32767;
// Past the tone's end: time for the device to play out its buffer, and then
// for the call to give up on a device that does not answer.
constexpr std::chrono::milliseconds kPlayOut{200};
constexpr std::chrono::milliseconds kGiveUp{250};

void RingBell() {
  int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  ssize_t ignored = write(tty, "\a", 1);
  (void)ignored;
  close(tty);
}

}  // namespace
}  // namespace host

uint32_t DosBeep(uint32_t frequency, uint32_t duration) {
  if (frequency < host::kLowestFrequency || frequency > host::kHighestFrequency)
    return ERROR_INVALID_FREQUENCY;
  if (duration == 0) return NO_ERROR;
  const host::OwnWrites own;  // the bell, or a sound server's socket
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::milliseconds(duration);
  const host::AlsaLibrary* alsa = host::Alsa();
  auto playback = alsa ? host::PlayOnThread(*alsa, frequency, duration, end + host::kPlayOut,
                                            end + host::kGiveUp)
                       : host::Playback::NoDevice;
  if (playback == host::Playback::NoDevice) host::RingBell();
  // Silence, a lost device or one faster than real time: wait out the rest.
  std::this_thread::sleep_until(end);
  return NO_ERROR;
}
