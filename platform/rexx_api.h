// The interpreter's own SAA REXX API: RXSTRING, the external function
// signature, registration and result memory.
#pragma once

#define INCL_RXFUNC
#include <rexxsaa.h>
