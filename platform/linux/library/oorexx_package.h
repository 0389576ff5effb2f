// ooRexx's native package interface, the part a package of external
// functions needs: ::requires 'name' LIBRARY opens libname.so and asks its
// RexxGetPackage for the record below, whose routines ooRexx then calls
// directly. Declared here as ooRexx's programming guide publishes it, so the
// library is a native package without ooRexx's headers at hand
// (tests/package/rexx_api_layout_test.cpp proves it against them).
#pragma once

namespace oorexx {

struct RexxThreadContext;
struct RexxMethodEntry;

// A routine: its call style, its REXX name and its entry point. A
// classic-style routine has the signature of an SAA external function.
struct RexxRoutineEntry {
  int style;
  int reserved1;
  const char* name;
  void* entryPoint;
  int reserved2;
  int reserved3;
};
constexpr int kClassicStyle = 2;

using RexxPackageLoader = void (*)(RexxThreadContext*);
using RexxPackageUnloader = void (*)(RexxThreadContext*);

// The package: the record's own size, the version of this interface it was
// written to, the oldest interpreter it runs on, its name and version, what
// runs at load and unload, and its routines and methods (each list ends
// with an entry of zeros).
struct RexxPackageEntry {
  int size;
  int apiVersion;
  int requiredVersion;
  const char* packageName;
  const char* packageVersion;
  RexxPackageLoader loader;
  RexxPackageUnloader unloader;
  RexxRoutineEntry* routines;
  RexxMethodEntry* methods;
};
// The interface's version number, the same in every ooRexx since 4.0.
constexpr int kPackageApi = 20081030;
// ooRexx 4.0.0, the first to load native packages: the number packs two
// hexadecimal digits each of major, minor and revision.
constexpr int kInterpreter4 = 0x00040000;

}  // namespace oorexx

// The entry point ooRexx looks up by this name, marked by hand: the library
// hides every symbol it does not mark.
extern "C" __attribute__((visibility("default"))) oorexx::RexxPackageEntry* RexxGetPackage();
