// The SAA REXX API, taken from the interpreter that loaded the library:
// Regina's rexx links libregina.so.3, ooRexx's links librexxapi.so, and
// either puts its library in the process's global scope before it opens us.
// Linking neither lets one build serve both, and loads neither into the
// other's process.
#include <dlfcn.h>

#include <cstddef>

#include "platform/linux/library/interpreter_entries.h"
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
// for those it reaches.
template <typename Entry>
Entry Take(const char* name) {
  return reinterpret_cast<Entry>(Find(name));
}

}  // namespace

}  // namespace host

// Without an interpreter (a program that opened the library by itself)
// there is no memory to hand back and nothing to register with.
namespace rexx {

void* RexxAllocateMemory(std::size_t size) {
  static const auto entry = host::Take<host::RexxAllocateMemoryEntry>("RexxAllocateMemory");
  return entry ? entry(size) : nullptr;
}

int RexxRegisterFunctionDll(const char* name, const char* module, const char* entryName) {
  static const auto entry = host::Take<host::RexxRegisterFunctionDllEntry>("RexxRegisterFunctionDll");
  return entry ? entry(name, module, entryName) : kNotInitialised;
}

int RexxDeregisterFunction(const char* name) {
  static const auto entry = host::Take<host::RexxFunctionNameEntry>("RexxDeregisterFunction");
  return entry ? entry(name) : kNotInitialised;
}

int RexxQueryFunction(const char* name) {
  static const auto entry = host::Take<host::RexxFunctionNameEntry>("RexxQueryFunction");
  return entry ? entry(name) : kNotInitialised;
}

}  // namespace rexx
