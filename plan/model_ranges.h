// Model codes as ranges: each model set is a row of ranges, in the order the sets are listed.
#pragma once

#include <algorithm>
#include <span>

struct ModelRange {
    int first, last;
};

inline bool InRanges(std::span<const ModelRange> ranges, int model) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [model](const ModelRange& r) { return model >= r.first && model <= r.last; });
}
