// ALSA, loaded at the first tone rather than with the package: binding
// libasound's symbols would be most of the cost of loading the library, and
// a machine without it still gets the bell fallback.
#pragma once

#include <alsa/asoundlib.h>

namespace host {

#define TL_ALSA_FUNCTIONS(X)             \
  X(snd_lib_error_set_handler)           \
  X(snd_pcm_open)                        \
  X(snd_pcm_hw_params_malloc)            \
  X(snd_pcm_hw_params_free)              \
  X(snd_pcm_hw_params_any)               \
  X(snd_pcm_hw_params_set_access)        \
  X(snd_pcm_hw_params_set_format)        \
  X(snd_pcm_hw_params_set_channels)      \
  X(snd_pcm_hw_params_set_rate_resample) \
  X(snd_pcm_hw_params_set_rate_min)      \
  X(snd_pcm_hw_params_set_rate_near)     \
  X(snd_pcm_set_params)                  \
  X(snd_pcm_writei)                      \
  X(snd_pcm_wait)                        \
  X(snd_pcm_recover)                     \
  X(snd_pcm_state)                       \
  X(snd_pcm_start)                       \
  X(snd_pcm_delay)                       \
  X(snd_pcm_drop)                        \
  X(snd_pcm_close)

struct AlsaLibrary {
#define TL_ALSA_POINTER(name) decltype(&::name) name;
  TL_ALSA_FUNCTIONS(TL_ALSA_POINTER)
#undef TL_ALSA_POINTER
};

// The library's functions, or null where libasound cannot be loaded.
const AlsaLibrary* Alsa();

}  // namespace host
