// The exported entry points: one per function, under its upper-case name,
// each handing its call to the shared call frame.
#include "package/call_frame.h"

#define TL_EXPORT(position, name, entry, rule, subsystem)                        \
  extern "C" __attribute__((visibility("default"))) APIRET APIENTRY entry(      \
      PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {               \
    return tl::CallFunction(position, argc, argv, result);                      \
  }
TL_FUNCTIONS(TL_EXPORT)
#undef TL_EXPORT
