// The floor for a call through ooRexx's native package interface: a package
// (::requires 'tlpeer_oorexx' LIBRARY) of routines that do the least a
// routine can. PeerNothing is ooRexx's own typed style; PeerClassic the
// classic style the package's functions use, answering "1".
#include <oorexxapi.h>

RexxRoutine0(int, PeerNothing) { return 1; }

RexxRoutine1(RexxObjectPtr, PeerArgList, ARGLIST, arguments) {
  return context->String("1", context->ArraySize(arguments) + 1);
}

extern "C" size_t RexxEntry PeerClassic(const char*, size_t, CONSTRXSTRING*, const char*, RXSTRING* result) {
  result->strptr[0] = '1';
  result->strlength = 1;
  return 0;
}

namespace {

RexxRoutineEntry routines[] = {REXX_TYPED_ROUTINE(PeerNothing, PeerNothing), REXX_TYPED_ROUTINE(PeerArgList, PeerArgList),
                               REXX_CLASSIC_ROUTINE(PeerClassic, PeerClassic), REXX_LAST_ROUTINE()};
RexxPackageEntry package = {
    STANDARD_PACKAGE_HEADER REXX_INTERPRETER_4_0_0, "TLPEER", "1", nullptr, nullptr, routines, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) RexxPackageEntry* RexxGetPackage() { return &package; }
