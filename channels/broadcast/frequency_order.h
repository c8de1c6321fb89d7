// Lists of fixed-size entries kept in ascending frequency order (the standard plans, the KELVO
// plans): storing an entry moves it to its place among its neighbours.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/base/types.h"

// Stores entry at index of the count entries and moves it to its place: entries before it with
// a higher frequency move up one, then entries after it with a lower one move down one. Equal
// frequencies stay where they meet the new entry. frequencyOf(const BYTE*) -> double.
template <class FrequencyOf>
void StoreInFrequencyOrder(BYTE* entries, size_t entrySize, int count, int index, const BYTE* entry,
                           FrequencyOf frequencyOf) {
    const std::vector<BYTE> work(entry, entry + entrySize);
    const auto at = [&](int i) { return entries + static_cast<size_t>(i) * entrySize; };
    const double f = frequencyOf(work.data());
    int pos = index;
    for (int j = pos - 1; j >= 0 && frequencyOf(at(j)) > f; --j) {
        std::memcpy(at(pos), at(j), entrySize);
        pos = j;
    }
    for (int k = pos + 1; k < count && frequencyOf(at(k)) < f; ++k) {
        std::memcpy(at(pos), at(k), entrySize);
        pos = k;
    }
    std::memcpy(at(pos), work.data(), entrySize);
}
