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

// Two records of one size and alignment; a field at the same offset in
// both, passed alike.
template <typename Ours, typename Theirs>
constexpr bool kSameSize = sizeof(Ours) == sizeof(Theirs) && alignof(Ours) == alignof(Theirs);
#define SAME_FIELD(ours, theirs, field)                                             \
  static_assert(offsetof(ours, field) == offsetof(theirs, field) &&                 \
                    kPassedAlike<decltype(ours::field), decltype(theirs::field)>, \
                #ours "::" #field)

// The counted string, as the interpreter's record of that name (and, for
// ooRexx, its constant form, in which the arguments arrive).
static_assert(kSameSize<rexx::RXSTRING, ::RXSTRING>);
SAME_FIELD(rexx::RXSTRING, ::RXSTRING, strlength);
SAME_FIELD(rexx::RXSTRING, ::RXSTRING, strptr);
static_assert(kCalledAlike<rexx::RexxFunctionHandler, ::RexxFunctionHandler>);
static_assert(kServiceAlike<host::RexxAllocateMemoryEntry, decltype(::RexxAllocateMemory)>);
static_assert(kServiceAlike<host::RexxRegisterFunctionDllEntry, decltype(::RexxRegisterFunctionDll)>);
static_assert(kServiceAlike<host::RexxFunctionNameEntry, decltype(::RexxDeregisterFunction)>);
static_assert(kServiceAlike<host::RexxFunctionNameEntry, decltype(::RexxQueryFunction)>);
static_assert(rexx::kFunctionOk == RXFUNC_OK);
static_assert(rexx::kFunctionNotRegistered == RXFUNC_NOTREG);

#if defined(LAYOUT_OF_OOREXX)
constexpr const char* kHeader = "ooRexx's oorexxapi.h";

static_assert(kSameSize<rexx::RXSTRING, ::CONSTRXSTRING>);
SAME_FIELD(rexx::RXSTRING, ::CONSTRXSTRING, strlength);
SAME_FIELD(rexx::RXSTRING, ::CONSTRXSTRING, strptr);
static_assert(kCalledAlike<rexx::RexxFunctionHandler, ::RexxRoutineHandler>);
static_assert(kCalledAlike<rexx::RexxFunctionHandler, decltype(ClassicRoutine)>);
static_assert(std::is_same_v<decltype(ClassicRoutine),
                             std::size_t(const char*, std::size_t, CONSTRXSTRING*, const char*, RXSTRING*)>);

// The routine list's entries.
static_assert(kSameSize<oorexx::RexxRoutineEntry, ::RexxRoutineEntry>);
SAME_FIELD(oorexx::RexxRoutineEntry, ::RexxRoutineEntry, style);
SAME_FIELD(oorexx::RexxRoutineEntry, ::RexxRoutineEntry, reserved1);
SAME_FIELD(oorexx::RexxRoutineEntry, ::RexxRoutineEntry, name);
SAME_FIELD(oorexx::RexxRoutineEntry, ::RexxRoutineEntry, entryPoint);
SAME_FIELD(oorexx::RexxRoutineEntry, ::RexxRoutineEntry, reserved2);
SAME_FIELD(oorexx::RexxRoutineEntry, ::RexxRoutineEntry, reserved3);
static_assert(oorexx::kClassicStyle == ROUTINE_CLASSIC_STYLE);

// The package record that RexxGetPackage answers.
static_assert(kSameSize<oorexx::RexxPackageEntry, ::RexxPackageEntry>);
SAME_FIELD(oorexx::RexxPackageEntry, ::RexxPackageEntry, size);
SAME_FIELD(oorexx::RexxPackageEntry, ::RexxPackageEntry, apiVersion);
SAME_FIELD(oorexx::RexxPackageEntry, ::RexxPackageEntry, requiredVersion);
SAME_FIELD(oorexx::RexxPackageEntry, ::RexxPackageEntry, packageName);
SAME_FIELD(oorexx::RexxPackageEntry, ::RexxPackageEntry, packageVersion);
SAME_FIELD(oorexx::RexxPackageEntry, ::RexxPackageEntry, loader);
SAME_FIELD(oorexx::RexxPackageEntry, ::RexxPackageEntry, unloader);
SAME_FIELD(oorexx::RexxPackageEntry, ::RexxPackageEntry, routines);
SAME_FIELD(oorexx::RexxPackageEntry, ::RexxPackageEntry, methods);
static_assert(kSameParameters<oorexx::RexxPackageLoader, ::RexxPackageLoader>);
static_assert(kSameParameters<oorexx::RexxPackageUnloader, ::RexxPackageUnloader>);
static_assert(oorexx::kPackageApi == REXX_PACKAGE_API_NO);
static_assert(oorexx::kInterpreter4 == REXX_INTERPRETER_4_0_0);
// The head that ooRexx's own macro writes into a package record.
constexpr ::RexxPackageEntry kTheirs = {STANDARD_PACKAGE_HEADER REXX_INTERPRETER_4_0_0, "", "", nullptr,
                                        nullptr, nullptr, nullptr};
static_assert(kTheirs.size == sizeof(oorexx::RexxPackageEntry) && kTheirs.apiVersion == oorexx::kPackageApi);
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
