// Model codes as ranges: the model sets of the Parts are rows of ranges, in the Parts' order.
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
