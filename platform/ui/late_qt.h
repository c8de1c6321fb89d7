// Qt's printing library and its SVG renderer, which the program loads on their first use
// (platform/late) instead of with the program.
#pragma once

#include "platform/base/types.h"

// Whether the library is there, asked before any object of it is made. The program loads it on
// the first question and, when it cannot, says why and answers FALSE each time it is asked;
// where the library is linked (the tests' libraries) it always is.
[[nodiscard]] BOOL AfxPrintSupportLoads();
[[nodiscard]] BOOL AfxSvgLoads();
