// Calls a package function as the interpreter would: a 256-byte result
// buffer with strlength 256, arguments with a zero byte behind them, an
// omitted argument as a null pointer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/call_frame.h"

namespace test {

struct RexxCall {
  std::size_t answer = 0;
  // On the heap, so that the record still points at it after a move.
  std::unique_ptr<char[]> storage{new char[256]};
  char* buffer = storage.get();
  rexx::RXSTRING result{256, buffer};

  std::string Result() const { return std::string(result.strptr, result.strlength); }
  bool Untouched() const {
    if (result.strlength != 256 || result.strptr != buffer) return false;
    for (int i = 0; i < 256; ++i)
      if (buffer[i] != '\x5C') return false;
    return true;
  }
};

// Arguments: a value, or std::nullopt for an omitted argument.
using Arg = std::optional<std::string>;

inline RexxCall CallByPosition(std::size_t position, const std::vector<Arg>& args) {
  RexxCall call;
  std::memset(call.buffer, '\x5C', 256);
  if (position < 1 || position > tl::kFunctionCount) {
    // A misspelt name fails its case; the other cases still run.
    ADD_FAILURE() << "no function at position " << position;
    call.answer = ~std::size_t{0};
    return call;
  }
  std::vector<std::string> storage;
  storage.reserve(args.size());
  std::vector<rexx::RXSTRING> argv;
  for (const Arg& a : args) {
    if (a) {
      storage.push_back(*a);
      argv.push_back({storage.back().size(), storage.back().data()});
    } else {
      argv.push_back({0, nullptr});
    }
  }
  call.answer = tl::CallFunction(position, argv.size(), argv.data(), &call.result);
  return call;
}

inline std::size_t PositionOf(const char* name) {
  for (std::size_t i = 0; i < tl::kFunctionCount; ++i)
    if (std::strcmp(tl::FunctionTable[i].name, name) == 0) return i + 1;
  return 0;
}

inline RexxCall Call(const char* name, const std::vector<Arg>& args = {}) {
  const std::size_t position = PositionOf(name);
  if (position == 0) {
    ADD_FAILURE() << "no function named " << name;
    RexxCall call;
    call.answer = ~std::size_t{0};
    return call;
  }
  return CallByPosition(position, args);
}

}  // namespace test
