// Pictures from BMP file images as meters send them: whatever the bytes, no read outside them.
#include <cstddef>
#include <cstdint>

#include "platform/ui/dib.h"
#include "platform/ui/palette.h"
#include "views/link/orvane_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDibBitmap picture;
    CPalette palette;
    COrvaneView::BmpBytesToBitmap(data, size, &picture, &palette);
    return 0;
}
