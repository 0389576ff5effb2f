// tlLoadFuncs, tlDropFuncs and tlGetVersion: the package managing itself.
#include "package/call_frame.h"

namespace tl {

constexpr const char* kModuleName = "TLFUNC";

void tlLoadFuncs(Call&) {
  // Each registration is tried whatever the one before answered.
  for (const FunctionEntry& f : FunctionTable) RexxRegisterFunctionDll(f.name, kModuleName, f.name);
}

void tlDropFuncs(Call&) {
  for (const FunctionEntry& f : FunctionTable) RexxDeregisterFunction(f.name);
}

void tlGetVersion(Call& call) {
  static constexpr ShortText kVersion("1");
  call.Store(kVersion);
}

}  // namespace tl
