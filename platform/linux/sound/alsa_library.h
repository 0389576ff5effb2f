// ALSA, loaded at the first tone rather than with the package: binding
// libasound's symbols would be most of the cost of loading the library, and
// a machine without it still gets the bell fallback.
#pragma once

#include <alsa/asoundlib.h>

namespace host {

#define TL_ALSA_FUNCTIONS(X) \
  X(snd_lib_error_set_handler) \
  X(snd_pcm_open)              \
  X(snd_pcm_nonblock)          \
  X(snd_pcm_set_params)        \
  X(snd_pcm_writei)            \
  X(snd_pcm_recover)           \
  X(snd_pcm_drain)             \
  X(snd_pcm_close)

struct AlsaLibrary {
#define TL_ALSA_POINTER(name) decltype(&::name) name;
  TL_ALSA_FUNCTIONS(TL_ALSA_POINTER)
#undef TL_ALSA_POINTER
};

// The library's functions, or null where libasound cannot be loaded.
const AlsaLibrary* Alsa();

}  // namespace host
