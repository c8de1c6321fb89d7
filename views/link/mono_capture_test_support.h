// The marked monochrome dump of the capture tests and the page it must make: all black pixels
// but for D[0] = 0x7F, whose one white bit lands on the four bottom-left pixels.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/dib.h"

inline std::vector<BYTE> MarkedDump(size_t size = 2048) {
    std::vector<BYTE> dump(size, 0xFF);
    if (!dump.empty()) dump[0] = 0x7F;
    return dump;
}

// The page of a marked dump, `rows` high: white exactly at (0, rows − 2), (1, rows − 2),
// (0, rows − 1), (1, rows − 1).
inline ::testing::AssertionResult IsMarkedPage(CDibBitmap* picture, int rows) {
    if (!picture) return ::testing::AssertionFailure() << "no picture";
    if (picture->GetBitmapDimension() != CSize(256, rows))
        return ::testing::AssertionFailure() << "size " << picture->GetBitmapDimension().cx << " x "
                                             << picture->GetBitmapDimension().cy;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool white = (x == 0 || x == 1) && (y == rows - 2 || y == rows - 1);
            if (picture->GetPixel(x, y) != (white ? RGB(255, 255, 255) : RGB(0, 0, 0)))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}
