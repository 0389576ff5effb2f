// tlLoadFuncs, tlDropFuncs and tlGetVersion: the package managing itself.
#include "package/call_frame.h"

namespace tl {

constexpr const char* kModuleName = "TLFUNC";

void tlLoadFuncs(Call&) {
  // A name the interpreter already knows (the caller's own RxFuncAdd, or an
  // interpreter whose registrations outlive the process) is left as it is:
  // registering it again would hold it twice. Each registration is tried
  // whatever the one before answered.
  for (const FunctionEntry& f : FunctionTable)
    if (rexx::RexxQueryFunction(f.name) != rexx::kFunctionOk) rexx::RexxRegisterFunctionDll(f.name, kModuleName, f.name);
}

void tlDropFuncs(Call&) {
  for (const FunctionEntry& f : FunctionTable) rexx::RexxDeregisterFunction(f.name);
}

void tlGetVersion(Call& call) {
  static constexpr ShortText kVersion("1");
  call.Store(kVersion);
}

}  // namespace tl
