// The library's own declarations of the SAA REXX API and of ooRexx's native
// package interface, set beside one interpreter's header (Regina's rexxsaa.h,
// or ooRexx's oorexxapi.h with LAYOUT_OF_OOREXX): every record the library
// and the interpreter share has the same size and offsets, every call the
// same parameters and answer, every code the same number. Compiling this
// test is the check; running it names the header it was held against.
#include <cstddef>
#include <cstdio>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/linux/library/interpreter_entries.h"
#include "platform/rexx_api.h"

#if defined(LAYOUT_OF_OOREXX)
#include <oorexxapi.h>

#include "platform/linux/library/oorexx_package.h"

// A classic-style routine, as ooRexx declares one (never defined): no
// calling convention of its own marks it.
REXX_CLASSIC_ROUTINE_PROTOTYPE(ClassicRoutine);
#else
#define INCL_RXFUNC
#include <rexxsaa.h>
#endif

namespace {

// Two types that a call passes in the same way: the same size and
// alignment, and the same kind (pointers, or integers of one signedness).
template <typename A, typename B>
constexpr bool kPassedAlike = sizeof(A) == sizeof(B) && alignof(A) == alignof(B) &&
                              std::is_pointer_v<A> == std::is_pointer_v<B> &&
                              std::is_integral_v<A> == std::is_integral_v<B> &&
                              std::is_unsigned_v<A> == std::is_unsigned_v<B>;

// A return code the library reads in fewer bits than the interpreter
// answers it: the low bits of the same register.
template <typename Read, typename Answered>
constexpr bool kReadableAnswer = std::is_integral_v<Read> && std::is_integral_v<Answered> &&
                                 sizeof(Read) <= sizeof(Answered);

template <typename F>
struct Signature;
template <typename R, typename... P>
struct Signature<R(P...)> {
  using Answer = R;
  using Parameters = std::tuple<P...>;
};
template <typename R, typename... P>
struct Signature<R (*)(P...)> : Signature<R(P...)> {};

template <typename Ours, typename Theirs, std::size_t... i>
constexpr bool ParametersAlike(std::index_sequence<i...>) {
  return (kPassedAlike<std::tuple_element_t<i, Ours>, std::tuple_element_t<i, Theirs>> && ...);
}

// The parameters of two functions (or pointers to them) pass alike.
template <typename Ours, typename Theirs>
constexpr bool kSameParameters = [] {
  using A = typename Signature<Ours>::Parameters;
  using B = typename Signature<Theirs>::Parameters;
  if constexpr (std::tuple_size_v<A> != std::tuple_size_v<B>) return false;
  else return ParametersAlike<A, B>(std::make_index_sequence<std::tuple_size_v<A>>());
}();

// A call the interpreter makes of the library: parameters and answer alike.
template <typename Ours, typename Theirs>
constexpr bool kCalledAlike =
    kSameParameters<Ours, Theirs> &&
    kPassedAlike<typename Signature<Ours>::Answer, typename Signature<Theirs>::Answer>;

// A service of the interpreter's that the library calls through the host.
template <typename Entry, typename Theirs>
constexpr bool kServiceAlike =
    kSameParameters<Entry, Theirs> &&
    (std::is_pointer_v<typename Signature<Entry>::Answer>
         ? kPassedAlike<typename Signature<Entry>::Answer, typename Signature<Theirs>::Answer>
         : kReadableAnswer<typename Signature<Entry>::Answer, typename Signature<Theirs>::Answer>);

// The counted string, as the interpreter's record of that name (and, for
// ooRexx, its constant form, in which the arguments arrive).
template <typename Theirs>
constexpr bool kCountedStringAlike =
    sizeof(rexx::RXSTRING) == sizeof(Theirs) && alignof(rexx::RXSTRING) == alignof(Theirs) &&
    offsetof(rexx::RXSTRING, strlength) == offsetof(Theirs, strlength) &&
    offsetof(rexx::RXSTRING, strptr) == offsetof(Theirs, strptr) &&
    kPassedAlike<decltype(rexx::RXSTRING::strlength), decltype(Theirs::strlength)> &&
    kPassedAlike<decltype(rexx::RXSTRING::strptr), decltype(Theirs::strptr)>;

static_assert(kCountedStringAlike<::RXSTRING>);
static_assert(kCalledAlike<rexx::RexxFunctionHandler, ::RexxFunctionHandler>);
static_assert(kServiceAlike<host::RexxAllocateMemoryEntry, decltype(::RexxAllocateMemory)>);
static_assert(kServiceAlike<host::RexxRegisterFunctionDllEntry, decltype(::RexxRegisterFunctionDll)>);
static_assert(kServiceAlike<host::RexxFunctionNameEntry, decltype(::RexxDeregisterFunction)>);
static_assert(kServiceAlike<host::RexxFunctionNameEntry, decltype(::RexxQueryFunction)>);
static_assert(rexx::kFunctionOk == RXFUNC_OK);
static_assert(rexx::kFunctionNotRegistered == RXFUNC_NOTREG);

#if defined(LAYOUT_OF_OOREXX)
constexpr const char* kHeader = "ooRexx's oorexxapi.h";

static_assert(kCountedStringAlike<::CONSTRXSTRING>);
static_assert(kCalledAlike<rexx::RexxFunctionHandler, ::RexxRoutineHandler>);
static_assert(kCalledAlike<rexx::RexxFunctionHandler, decltype(ClassicRoutine)>);
static_assert(std::is_same_v<decltype(ClassicRoutine),
                             std::size_t(const char*, std::size_t, CONSTRXSTRING*, const char*, RXSTRING*)>);

// The routine list's entries.
using OurRoutine = oorexx::RexxRoutineEntry;
static_assert(sizeof(OurRoutine) == sizeof(::RexxRoutineEntry));
static_assert(alignof(OurRoutine) == alignof(::RexxRoutineEntry));
static_assert(offsetof(OurRoutine, style) == offsetof(::RexxRoutineEntry, style));
static_assert(offsetof(OurRoutine, reserved1) == offsetof(::RexxRoutineEntry, reserved1));
static_assert(offsetof(OurRoutine, name) == offsetof(::RexxRoutineEntry, name));
static_assert(offsetof(OurRoutine, entryPoint) == offsetof(::RexxRoutineEntry, entryPoint));
static_assert(offsetof(OurRoutine, reserved2) == offsetof(::RexxRoutineEntry, reserved2));
static_assert(offsetof(OurRoutine, reserved3) == offsetof(::RexxRoutineEntry, reserved3));
static_assert(oorexx::kClassicStyle == ROUTINE_CLASSIC_STYLE);

// The package record that RexxGetPackage answers.
using OurPackage = oorexx::RexxPackageEntry;
static_assert(sizeof(OurPackage) == sizeof(::RexxPackageEntry));
static_assert(alignof(OurPackage) == alignof(::RexxPackageEntry));
static_assert(offsetof(OurPackage, size) == offsetof(::RexxPackageEntry, size));
static_assert(offsetof(OurPackage, apiVersion) == offsetof(::RexxPackageEntry, apiVersion));
static_assert(offsetof(OurPackage, requiredVersion) == offsetof(::RexxPackageEntry, requiredVersion));
static_assert(offsetof(OurPackage, packageName) == offsetof(::RexxPackageEntry, packageName));
static_assert(offsetof(OurPackage, packageVersion) == offsetof(::RexxPackageEntry, packageVersion));
static_assert(offsetof(OurPackage, loader) == offsetof(::RexxPackageEntry, loader));
static_assert(offsetof(OurPackage, unloader) == offsetof(::RexxPackageEntry, unloader));
static_assert(offsetof(OurPackage, routines) == offsetof(::RexxPackageEntry, routines));
static_assert(offsetof(OurPackage, methods) == offsetof(::RexxPackageEntry, methods));
static_assert(kSameParameters<oorexx::RexxPackageLoader, ::RexxPackageLoader>);
static_assert(kSameParameters<oorexx::RexxPackageUnloader, ::RexxPackageUnloader>);
static_assert(oorexx::kPackageApi == REXX_PACKAGE_API_NO);
static_assert(oorexx::kInterpreter4 == REXX_INTERPRETER_4_0_0);
// What the package header of ooRexx's own samples puts first.
constexpr ::RexxPackageEntry kTheirs = {STANDARD_PACKAGE_HEADER REXX_INTERPRETER_4_0_0, "", "", nullptr,
                                        nullptr, nullptr, nullptr};
static_assert(kTheirs.size == sizeof(OurPackage) && kTheirs.apiVersion == oorexx::kPackageApi);
#else
constexpr const char* kHeader = "Regina's rexxsaa.h";

static_assert(kPassedAlike<ULONG, std::size_t>);
static_assert(rexx::kNotInitialised == RXFUNC_NOTINIT);
// Regina's handler, written out without APIENTRY: no calling convention
// of its own marks it.
static_assert(std::is_same_v<::RexxFunctionHandler, APIRET(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING)>);
#endif

}  // namespace

int main() {
  std::printf("the library's SAA and native package declarations agree with %s\n", kHeader);
  return 0;
}
