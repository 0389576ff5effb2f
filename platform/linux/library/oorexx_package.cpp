// The 34 functions as an ooRexx native package (::requires 'tlfunc'
// LIBRARY): ooRexx calls a package's routines without asking its rxapi
// daemon first, as it does before every call of a function registered
// with RxFuncAdd. The rows name the same exported entry points, in the
// classic style, so a call is the same call with the same answers (error 40
// on a wrong count, the same fatal stop). Built where ooRexx's headers are
// found; this file sees them, the rest of the library Regina's rexxsaa.h.
#include <oorexxapi.h>

#include "package/function_list.h"

#define TL_DECLARE_ENTRY(position, name, entry, rule, subsystem) \
  extern "C" REXX_CLASSIC_ROUTINE_PROTOTYPE(entry);
TL_FUNCTIONS(TL_DECLARE_ENTRY)
#undef TL_DECLARE_ENTRY

namespace {

RexxRoutineEntry routines[] = {
#define TL_ROUTINE_ROW(position, name, entry, rule, subsystem) REXX_CLASSIC_ROUTINE(name, entry),
    TL_FUNCTIONS(TL_ROUTINE_ROW)
#undef TL_ROUTINE_ROW
    REXX_LAST_ROUTINE()};

RexxPackageEntry package = {
    STANDARD_PACKAGE_HEADER REXX_INTERPRETER_4_0_0, "TLFUNC", "1", nullptr, nullptr, routines, nullptr};

}  // namespace

// Written out rather than with OOREXX_GET_PACKAGE, whose REXXEXPORT is empty
// on Linux: the library hides every symbol it does not mark.
extern "C" __attribute__((visibility("default"))) RexxPackageEntry* RexxGetPackage() { return &package; }
