// PEERNOTHING: answers "1" and nothing else, the cheapest external function.
#include "platform/rexx_api.h"

extern "C" __attribute__((visibility("default"))) rexx::RexxFunctionHandler PEERNOTHING;

std::size_t PEERNOTHING(const char*, std::size_t, rexx::RXSTRING*, const char*, rexx::RXSTRING* result) {
  result->strptr[0] = '1';
  result->strlength = 1;
  return 0;
}
