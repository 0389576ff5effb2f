// PEERNOTHING: answers "1" and nothing else, the cheapest external function.
#define INCL_RXFUNC
#include <rexxsaa.h>

extern "C" __attribute__((visibility("default"))) APIRET APIENTRY PEERNOTHING(PCSZ, ULONG, PRXSTRING, PCSZ,
                                                                               PRXSTRING result) {
  result->strptr[0] = '1';
  result->strlength = 1;
  return 0;
}
