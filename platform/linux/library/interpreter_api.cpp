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

// Return codes are read as 32 bits: Regina answers an unsigned long and
// ooRexx an int, whose upper half of the register is left undefined.
struct InterpreterApi {
  void* (*allocateMemory)(std::size_t);
  int32_t (*freeMemory)(void*);
  int32_t (*registerFunctionDll)(const char*, const char*, const char*);
  int32_t (*deregisterFunction)(const char*);
  int32_t (*queryFunction)(const char*);
};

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

template <typename Entry>
Entry Take(const char* name) {
  return reinterpret_cast<Entry>(Find(name));
}

const InterpreterApi& Api() {
  static const InterpreterApi api{
      Take<decltype(InterpreterApi::allocateMemory)>("RexxAllocateMemory"),
      Take<decltype(InterpreterApi::freeMemory)>("RexxFreeMemory"),
      Take<decltype(InterpreterApi::registerFunctionDll)>("RexxRegisterFunctionDll"),
      Take<decltype(InterpreterApi::deregisterFunction)>("RexxDeregisterFunction"),
      Take<decltype(InterpreterApi::queryFunction)>("RexxQueryFunction"),
  };
  return api;
}

}  // namespace

}  // namespace host

// Without an interpreter (a program that opened the library by itself)
// there is no memory to hand back and nothing to register with.
PVOID APIENTRY RexxAllocateMemory(ULONG size) {
  const auto entry = host::Api().allocateMemory;
  return entry ? entry(size) : nullptr;
}

APIRET APIENTRY RexxFreeMemory(PVOID block) {
  const auto entry = host::Api().freeMemory;
  return entry ? static_cast<uint32_t>(entry(block)) : 0;
}

APIRET APIENTRY RexxRegisterFunctionDll(PCSZ name, PCSZ module, PCSZ entryName) {
  const auto entry = host::Api().registerFunctionDll;
  return entry ? static_cast<uint32_t>(entry(name, module, entryName)) : RXFUNC_NOTINIT;
}

APIRET APIENTRY RexxDeregisterFunction(PCSZ name) {
  const auto entry = host::Api().deregisterFunction;
  return entry ? static_cast<uint32_t>(entry(name)) : RXFUNC_NOTINIT;
}

APIRET APIENTRY RexxQueryFunction(PCSZ name) {
  const auto entry = host::Api().queryFunction;
  return entry ? static_cast<uint32_t>(entry(name)) : RXFUNC_NOTINIT;
}
