// Preloaded into a REXX run: refuses the library's allocation of exactly
// FAIL_ALLOC_SIZE bytes (the switch list snapshot: count x 100 + 4), as if
// memory had run out. Every other allocation goes through unchanged.
//
// The library may carry its own copy of the C++ runtime, whose operator new
// then calls malloc directly: so malloc is refused too, but only when the
// call comes from code inside libtlfunc.
#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <new>

namespace {

std::size_t Refused() {
  static std::size_t size = [] {
    const char* text = std::getenv("FAIL_ALLOC_SIZE");
    return text ? static_cast<std::size_t>(std::strtoul(text, nullptr, 10)) : 0;
  }();
  return size;
}

// The package itself (opened as libtlfunc.so or through the libTLFUNC.so
// link), not its desktop plugin (libtlfunc-x11.so), whose own allocations
// may happen to have the same size.
bool FromTheLibrary(void* address) {
  Dl_info info;
  if (!dladdr(address, &info) || !info.dli_fname) return false;
  const char* name = std::strrchr(info.dli_fname, '/');
  return strncasecmp(name ? name + 1 : info.dli_fname, "libtlfunc.so", 12) == 0;
}

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  static auto next = Next<void* (*)(std::size_t)>("malloc");
  if (size != 0 && size == Refused() && FromTheLibrary(__builtin_return_address(0))) return nullptr;
  return next(size);
}

void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  static auto next = Next<void* (*)(std::size_t, const std::nothrow_t&) noexcept>("_ZnwmRKSt9nothrow_t");
  if (size == Refused()) return nullptr;
  return next ? next(size, tag) : nullptr;
}
