// libFuzzer target: a packed bitmap is shown or refused, and packing the picture gives its bytes
// back either way; a picture drawn on packs into a bitmap that shows again at its size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ui/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDibBitmap picture;
    const BOOL shown = picture.CreateFromPackedDib(data, size);
    if (PackBitmap(picture) != std::vector<BYTE>(data, data + size)) std::abort();
    if (!shown) return 0;

    {
        CDC dc;
        if (!dc.CreateCompatibleDC(nullptr)) std::abort();
        dc.SelectObject(&picture);
        dc.SetPixel(0, 0, RGB(data[0], data[size / 2], data[size - 1]));
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
    }
    const std::vector<BYTE> drawn = PackBitmap(picture);
    CDibBitmap again;
    if (!again.CreateFromPackedDib(drawn.data(), drawn.size())) std::abort();
    if (again.GetBitmapDimension() != picture.GetBitmapDimension()) std::abort();
    return 0;
}
