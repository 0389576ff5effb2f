// The 34 functions as an ooRexx native package (::requires 'tlfunc'
// LIBRARY): ooRexx calls a package's routines without asking its rxapi
// daemon first, as it does before every call of a function registered
// with RxFuncAdd. The rows name the same exported entry points, in the
// classic style, so a call is the same call with the same answers (error 40
// on a wrong count, the same fatal stop).
#include "platform/linux/library/oorexx_package.h"

#include "package/exports.h"

namespace {

oorexx::RexxRoutineEntry routines[] = {
#define TL_ROUTINE_ROW(position, name, entry, rule, subsystem) \
  {oorexx::kClassicStyle, 0, #name, reinterpret_cast<void*>(&entry), 0, 0},
    TL_FUNCTIONS(TL_ROUTINE_ROW)
#undef TL_ROUTINE_ROW
    {0, 0, nullptr, nullptr, 0, 0}};

oorexx::RexxPackageEntry package = {
    sizeof(oorexx::RexxPackageEntry), oorexx::kPackageApi, oorexx::kInterpreter4, "TLFUNC", "1", nullptr, nullptr,
    routines, nullptr};

}  // namespace

oorexx::RexxPackageEntry* RexxGetPackage() { return &package; }
