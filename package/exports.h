// The exported entry points, one per function under its upper-case name,
// each an external function of the SAA REXX API.
#pragma once

#include "package/function_list.h"
#include "platform/rexx_api.h"

#define TL_DECLARE_EXPORT(position, name, entry, rule, subsystem) \
  extern "C" __attribute__((visibility("default"))) rexx::RexxFunctionHandler entry;
TL_FUNCTIONS(TL_DECLARE_EXPORT)
#undef TL_DECLARE_EXPORT
