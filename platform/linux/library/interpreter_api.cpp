// The SAA REXX API, taken from the interpreter that loaded the library:
// Regina's rexx links libregina.so.3, ooRexx's links librexxapi.so, and
// either puts its library in the process's global scope before it opens us.
// Linking neither lets one build serve both, and loads neither into the
// other's process.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>

#include "platform/rexx_api.h"

namespace host {

namespace {

// The interpreter's libraries, for a host that opened them with RTLD_LOCAL
// before opening us: already loaded, never loaded here.
constexpr const char* kInterpreterLibraries[] = {"libregina.so.3", "librexxapi.so.4", "librexxapi.so"};

void* Find(const char* name) {
  if (void* found = dlsym(RTLD_DEFAULT, name)) return found;
  for (const char* library : kInterpreterLibraries) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) continue;
    void* found = dlsym(handle, name);
    dlclose(handle);  // drops only the reference NOLOAD took
    if (found) return found;
  }
  return nullptr;
}

// Each entry point is looked up at its first use, so a program pays only
// for those it reaches. Return codes are read as 32 bits: Regina answers an
// unsigned long and ooRexx an int, whose upper half of the register is left
// undefined.
template <typename Entry>
Entry Take(const char* name) {
  return reinterpret_cast<Entry>(Find(name));
}

}  // namespace

}  // namespace host

// Without an interpreter (a program that opened the library by itself)
// there is no memory to hand back and nothing to register with.
PVOID APIENTRY RexxAllocateMemory(ULONG size) {
  static const auto entry = host::Take<void* (*)(std::size_t)>("RexxAllocateMemory");
  return entry ? entry(size) : nullptr;
}

APIRET APIENTRY RexxFreeMemory(PVOID block) {
  static const auto entry = host::Take<int32_t (*)(void*)>("RexxFreeMemory");
  return entry ? static_cast<uint32_t>(entry(block)) : 0;
}

APIRET APIENTRY RexxRegisterFunctionDll(PCSZ name, PCSZ module, PCSZ entryName) {
  static const auto entry = host::Take<int32_t (*)(const char*, const char*, const char*)>("RexxRegisterFunctionDll");
  return entry ? static_cast<uint32_t>(entry(name, module, entryName)) : RXFUNC_NOTINIT;
}

APIRET APIENTRY RexxDeregisterFunction(PCSZ name) {
  static const auto entry = host::Take<int32_t (*)(const char*)>("RexxDeregisterFunction");
  return entry ? static_cast<uint32_t>(entry(name)) : RXFUNC_NOTINIT;
}

APIRET APIENTRY RexxQueryFunction(PCSZ name) {
  static const auto entry = host::Take<int32_t (*)(const char*)>("RexxQueryFunction");
  return entry ? static_cast<uint32_t>(entry(name)) : RXFUNC_NOTINIT;
}
