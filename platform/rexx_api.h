// The SAA REXX API as the package uses it: the counted string, the external
// function's signature, and the interpreter's registration and memory
// services. Declared here as the interface is published, so that the
// library builds without either interpreter's headers; Regina and ooRexx
// lay these out alike on this system (tests/package/rexx_api_layout_test.cpp
// proves it against the headers of both).
// The names live in namespace rexx, so that they can be set beside an
// interpreter's own header.
#pragma once

#include <cstddef>

namespace rexx {

// A counted string: the interpreter hands arguments and the result record
// as these.
struct RXSTRING {
  std::size_t strlength;
  char* strptr;
};

// An external function: its called name, the argument count and array, the
// current queue's name and the result record; it answers 0 for a valid call,
// and the interpreter raises error 40 on any other answer.
using RexxFunctionHandler = std::size_t(const char* name, std::size_t argc, RXSTRING* argv, const char* queue,
                                        RXSTRING* result);

// What the registration services answer (an interpreter answers other codes
// too; the package tells only these apart).
constexpr int kFunctionOk = 0;              // registered; or done
constexpr int kFunctionNotRegistered = 30;  // no such name
constexpr int kNotInitialised = 60;         // no interpreter to ask

// The interpreter's services, reached through the host (the interpreter that
// loaded the library). A result longer than the interpreter's buffer goes
// back in memory from RexxAllocateMemory, which the interpreter frees.
int RexxRegisterFunctionDll(const char* name, const char* module, const char* entry);
int RexxDeregisterFunction(const char* name);
int RexxQueryFunction(const char* name);
void* RexxAllocateMemory(std::size_t size);

}  // namespace rexx
