// The interpreter's SAA entry points as the library calls them, once found
// by name in the interpreter that loaded it. Return codes are read as 32
// bits: Regina answers an unsigned long and ooRexx an int, whose upper half
// of the register is left undefined.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

using RexxAllocateMemoryEntry = void* (*)(std::size_t size);
using RexxRegisterFunctionDllEntry = int32_t (*)(const char* name, const char* module, const char* entry);
// RexxDeregisterFunction and RexxQueryFunction.
using RexxFunctionNameEntry = int32_t (*)(const char* name);

}  // namespace host
