/*
 * Binds libasound's functions by name at run time; the first Alsa() call loads them, and its
 * outcome, failure included, holds for the rest of the process.
 */
#include "platform/linux/sound/alsa_library.h"

#include <dlfcn.h>

namespace host {

namespace {

bool Load(AlsaLibrary& alsa) {
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  // A single missing symbol makes the whole library count as absent.
  bool complete = true;
#define TL_ALSA_BIND(name)                                                  \
  alsa.name = reinterpret_cast<decltype(alsa.name)>(dlsym(library, #name)); \
  complete = complete && alsa.name != nullptr;
  TL_ALSA_FUNCTIONS(TL_ALSA_BIND)
#undef TL_ALSA_BIND
  return complete;
}

}  // namespace

const AlsaLibrary* Alsa() {
  static AlsaLibrary alsa;
  static const bool loaded = Load(alsa);
  return loaded ? &alsa : nullptr;
}

}  // namespace host
