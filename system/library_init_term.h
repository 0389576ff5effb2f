// The load and unload entry point, called by the system loader once with
// flag 0 when the library comes into the process and once with flag 1 when
// it leaves. Always answers 1.
#pragma once

#include <cstdint>

namespace tl {

constexpr uint32_t kLibraryLoad = 0;
constexpr uint32_t kLibraryUnload = 1;

uint32_t LibraryInitTerm(uint32_t module, uint32_t flag);

}  // namespace tl
