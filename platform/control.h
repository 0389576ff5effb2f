// Control program services: time, sound, handles, process and modules.
#pragma once

#include <cstdint>

constexpr uint32_t NO_ERROR = 0;
constexpr uint32_t ERROR_INVALID_FREQUENCY = 395;
constexpr uint32_t EXIT_THREAD = 0;
constexpr uint32_t EXIT_PROCESS = 1;

// Thread and process information blocks: only the fields the package reads.
struct TIB {
  uint32_t tib_ordinal;  // the thread's identifier
};
struct PIB {
  uint32_t pib_ulpid;    // the process id
  uint32_t pib_ulppid;   // the parent's process id
};

// Pauses the calling thread for `milliseconds`; 0 gives up the time slice.
uint32_t DosSleep(uint32_t milliseconds);
// Sounds `frequency` hertz for `duration` milliseconds and returns when it
// has played; frequencies outside 37..32767 answer ERROR_INVALID_FREQUENCY.
uint32_t DosBeep(uint32_t frequency, uint32_t duration);
uint32_t DosWrite(uint32_t handle, const void* buffer, uint32_t length, uint32_t* written);
[[noreturn]] void DosExit(uint32_t action, uint32_t result);
uint32_t DosGetInfoBlocks(TIB** tib, PIB** pib);
// The module holding code address `address`, and the address's offset from
// the module's base (what a symbolizer takes).
uint32_t DosQueryModFromEIP(uint32_t* module, uint32_t* object, uint32_t nameLength, char* name,
                            uintptr_t* offset, uintptr_t address);
