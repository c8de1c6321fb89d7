// The duplicate check of the plans: the first pair of entries that hold the same program.
#pragma once

#include "platform/base/types.h"

// The first pair a < b below count for which same(a, b) holds, numbered from 1 into i and j.
template <class Same>
BOOL FindFirstPair(WORD count, WORD& i, WORD& j, Same same) {
    for (WORD a = 0; a < count; ++a)
        for (WORD b = static_cast<WORD>(a + 1); b < count; ++b)
            if (same(a, b)) {
                i = static_cast<WORD>(a + 1);
                j = static_cast<WORD>(b + 1);
                return TRUE;
            }
    return FALSE;
}
