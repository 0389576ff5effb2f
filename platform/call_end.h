// The end of every call of a package function, told to the platform by the
// call frame before the call returns to the interpreter (while whatever
// serialises the call is still held): what the call left batched is sent,
// and what the call could assume of the devices it used is forgotten.
#pragma once

void CallEnded();
