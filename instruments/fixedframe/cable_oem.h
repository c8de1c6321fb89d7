// The cable meters' OEM record: a 300-byte image in file 17 of the meter, in "oem_data.txt" and
// in the ".mem2" element "Oem File", and its counterpart, the 288-byte block of CChannel_Oem.
// The image is packed, the block naturally aligned, so the two part from offset 138 on; one
// map (cable_oem.cpp) places every field of one in the other. Bytes of the image that no field
// covers (138-139, the two bytes after each limit set's word c, 284-299) are 0 in every image.
#pragma once

#include <array>

#include "platform/base/types.h"

namespace fixedframe {

constexpr BYTE kOemFile = 17;
constexpr size_t kOemImageSize = 300;
constexpr size_t kOemBlockSize = 288;
using OemImage = std::array<BYTE, kOemImageSize>;

// One field: where it lies in the image and in the block, and its width.
struct OemField {
    WORD image;
    WORD block;
    WORD width;
};

// The block's fields into a zeroed image, and the image's fields into the block (its other
// bytes kept).
OemImage OemBlockToImage(const BYTE* block);
void OemImageToBlock(const BYTE* image, BYTE* block);

}  // namespace fixedframe
