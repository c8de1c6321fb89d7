// Qt's printing library, which the program loads on its first use (platform/late) instead of
// with the program.
#pragma once

#include "platform/base/types.h"

// Whether the printing library is there, asked before any printer or print dialog is made. The
// program loads it on the first question and, when it cannot (or it lacks a function the program
// calls), says why and answers FALSE each time it is asked; where the library is linked (the
// tests' libraries) it always is.
[[nodiscard]] BOOL AfxPrintSupportLoads();
