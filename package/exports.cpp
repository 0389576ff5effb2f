// The exported entry points, each handing its call to the shared call frame.
#include "package/exports.h"

#include "package/call_frame.h"

#define TL_EXPORT(position, name, entry, rule, subsystem)                                        \
  std::size_t entry(const char*, std::size_t argc, rexx::RXSTRING* argv, const char*,           \
                    rexx::RXSTRING* result) {                                                    \
    return tl::CallFunction(position, argc, argv, result);                                       \
  }
TL_FUNCTIONS(TL_EXPORT)
#undef TL_EXPORT
